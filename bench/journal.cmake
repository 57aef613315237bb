# The journal container: what a minute of play costs on disk, the writer's cost on the game's
# thread, reading and decompressing (run by hand, not a test). QUORIX_BENCH_JOURNAL=FILE reads a
# recorded journal too.
add_executable(bench_journal ${CMAKE_CURRENT_LIST_DIR}/journal_bench.cpp)
target_link_libraries(bench_journal PRIVATE quorix_journal benchmark::benchmark)
