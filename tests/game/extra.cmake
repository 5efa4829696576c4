# The game's tests link the game's classes and run the real program, which
# needs its packs.
target_link_libraries(test_game PRIVATE vexolt2game)
add_dependencies(test_game vexolt2)
target_compile_definitions(test_game PRIVATE
  ZZ_GAME_EXE="$<TARGET_FILE:vexolt2>" ZZ_RES_DIR="${CMAKE_BINARY_DIR}/res")
