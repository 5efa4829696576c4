# The game: its classes in one library (the tests link it), and the program
# vexolt2 with the engine's process entry and the game's factory.
file(GLOB ZZ_GAME_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER ZZ_GAME_SOURCES EXCLUDE REGEX "_main\\.cpp$")
add_library(vexolt2game STATIC ${ZZ_GAME_SOURCES})
target_link_libraries(vexolt2game PUBLIC zorozod)

add_executable(vexolt2 ${CMAKE_CURRENT_LIST_DIR}/Vexolt2_main.cpp ${PROJECT_SOURCE_DIR}/core/cevent_main.cpp)
target_link_libraries(vexolt2 PRIVATE vexolt2game)
# The program reads its packs from res/ beside it in the build folder.
add_dependencies(vexolt2 vexolt2-res)
