# Text speed: fonts made and strings drawn (run by hand, not a test).
add_executable(bench_text ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
target_link_libraries(bench_text PRIVATE quorix_platform_common benchmark::benchmark)
