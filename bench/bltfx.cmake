# The rotated blit is measured beside pixman's affine transform (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_bltfx PRIVATE PkgConfig::PIXMAN)
