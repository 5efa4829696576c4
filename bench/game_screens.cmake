# The screens benchmark runs the game itself, with its packs.
target_link_libraries(bench_game_screens PRIVATE vexolt2game)
add_dependencies(bench_game_screens vexolt2-res)
target_compile_definitions(bench_game_screens PRIVATE ZZ_RES_DIR="${CMAKE_BINARY_DIR}/res")
