# The blit benchmark compares the kernels with pixman's composites.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_blit PRIVATE PkgConfig::ZZ_PIXMAN)
