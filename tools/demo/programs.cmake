# zorozod-demo: the demo application with the engine's process entry.
add_executable(zorozod-demo ${CMAKE_CURRENT_LIST_DIR}/demo.cpp ${PROJECT_SOURCE_DIR}/core/cevent_main.cpp)
target_link_libraries(zorozod-demo PRIVATE zorozod)
