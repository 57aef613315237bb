# Blit speed: surfaces, keyed blits, PNG writing (run by hand, not a test).
add_executable(bench_surfaces ${CMAKE_CURRENT_LIST_DIR}/surfaces_bench.cpp)
target_link_libraries(bench_surfaces PRIVATE quorix_platform_common benchmark::benchmark)
