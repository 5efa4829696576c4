# vexolt2-mkres composes the game's pictures, fonts, models, sounds and music
# and writes the packs res/{gfx,sfx,bgm,games}.kpk with the engine's writers;
# the target vexolt2-res runs it whenever the tool changes (a cross build
# runs it through its emulator, as it does every target a command names).
if(ZZ_CONSOLE)
  # The tool runs on the stand-in console only; a console build takes the
  # packs of a host build.
  add_custom_target(vexolt2-res)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_MKRES REQUIRED IMPORTED_TARGET cairo freetype2)
find_file(ZZ_MKRES_FONT DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED NO_DEFAULT_PATH)

file(GLOB ZZ_MKRES_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(vexolt2-mkres ${ZZ_MKRES_SOURCES})
target_link_libraries(vexolt2-mkres PRIVATE zorozod PkgConfig::ZZ_MKRES)

set(ZZ_RES_PACKS ${CMAKE_BINARY_DIR}/res/gfx.kpk ${CMAKE_BINARY_DIR}/res/sfx.kpk
                 ${CMAKE_BINARY_DIR}/res/bgm.kpk ${CMAKE_BINARY_DIR}/res/games.kpk)
add_custom_command(OUTPUT ${ZZ_RES_PACKS}
  COMMAND vexolt2-mkres ${CMAKE_BINARY_DIR}/res ${ZZ_MKRES_FONT}
  DEPENDS vexolt2-mkres ${ZZ_MKRES_FONT}
  COMMENT "Composing the game's packs")
add_custom_target(vexolt2-res DEPENDS ${ZZ_RES_PACKS})

# The game's tests run the tool once more to see that it repeats itself.
function(zz_mkres_tests)
  if(TARGET test_game)
    target_compile_definitions(test_game PRIVATE ZZ_MKRES_EXE="$<TARGET_FILE:vexolt2-mkres>"
                                                 ZZ_MKRES_FONT="${ZZ_MKRES_FONT}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zz_mkres_tests)
