# libpng (reference decoder) and pixman (reference compositing) for the
# image tests; neither is linked into the engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_IMG_REF REQUIRED IMPORTED_TARGET libpng pixman-1)
target_link_libraries(test_display PRIVATE PkgConfig::ZZ_IMG_REF)
