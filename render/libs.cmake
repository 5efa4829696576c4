# The blit kernels are written as plain loops over pixel words; full
# optimisation lets the compiler vectorise them.
file(GLOB ZZ_RENDER_KERNELS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render/KRdrBlt*.cpp)
set_property(SOURCE ${ZZ_RENDER_KERNELS} APPEND PROPERTY COMPILE_OPTIONS -O3)
