# Drawing speed: whole frames and their parts (run by hand, not a test).
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(bench_render PRIVATE quorix_core quorix_headless benchmark::benchmark)
target_compile_definitions(bench_render PRIVATE STAGE_DIR="${QUORIX_STAGE_DIR}")
