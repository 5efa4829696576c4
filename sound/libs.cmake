# The sound kit renders MOD music with libopenmpt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(zorozod PUBLIC PkgConfig::ZZ_OPENMPT)
