# The module's own tests run against a recording driver that stands in for
# the driver functions, so they get a program of their own: test_sound keeps
# the real driver functions and the kit.
file(GLOB ZZ_SOUND_MODULE_TESTS CONFIGURE_DEPENDS ${folder}/module/*.cpp)
get_target_property(zz_sound_sources test_sound SOURCES)
list(REMOVE_ITEM zz_sound_sources ${ZZ_SOUND_MODULE_TESTS})
set_target_properties(test_sound PROPERTIES SOURCES "${zz_sound_sources}")

add_executable(test_sound_module ${ZZ_SOUND_MODULE_TESTS})
target_link_libraries(test_sound_module PRIVATE zztest GTest::gtest_main)
target_compile_definitions(test_sound_module PRIVATE ZZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(test_sound_module DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
