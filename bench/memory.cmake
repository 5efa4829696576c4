target_compile_definitions(bench_memory PRIVATE ZZ_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
