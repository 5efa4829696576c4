# lib3ds writes the reference 3DS files and libpng reads and writes the
# stored render pictures; neither is linked into the engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZZ_M3D_PNG REQUIRED IMPORTED_TARGET libpng)
# lib3ds-dev installs for one architecture only: a cross build may find
# just the versioned library.
find_library(ZZ_LIB3DS NAMES 3ds lib3ds-1.so.3 REQUIRED)
find_path(ZZ_LIB3DS_INCLUDE lib3ds/file.h REQUIRED)
target_include_directories(test_model3d PRIVATE ${ZZ_LIB3DS_INCLUDE})
target_link_libraries(test_model3d PRIVATE ${ZZ_LIB3DS} PkgConfig::ZZ_M3D_PNG)
