# The sound kit renders MOD music with libxmp.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_XMP REQUIRED IMPORTED_TARGET libxmp)
target_link_libraries(zorozod PUBLIC PkgConfig::ZZ_XMP)
