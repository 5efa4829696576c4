# The display benchmark compares fills with pixman's (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_display PRIVATE PkgConfig::PIXMAN)
