# libpng and pixman as the references the image benchmarks run beside.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_BENCH_IMG_REF REQUIRED IMPORTED_TARGET libpng pixman-1)
target_link_libraries(bench_image PRIVATE PkgConfig::ZZ_BENCH_IMG_REF)
