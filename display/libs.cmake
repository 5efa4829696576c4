# The pixel loops of the display and the blit kernels start on 64-byte
# boundaries, so their speed does not change with where the linker happens
# to place them in a program.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-falign-loops=64 ZZ_HAVE_ALIGN_LOOPS)
if(ZZ_HAVE_ALIGN_LOOPS)
  file(GLOB ZZ_PIXEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/display/*.cpp
                                               ${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp)
  set_property(SOURCE ${ZZ_PIXEL_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -falign-loops=64)
endif()
