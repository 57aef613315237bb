# The score service under load (run by hand): replay CPU per journal, table downloads per second
# and their p99 with 1,000 clients (wrk), submissions per second, on SQLite and PostgreSQL.
if(TARGET quorix_scores)
  add_executable(bench_scores ${CMAKE_CURRENT_LIST_DIR}/scores_bench.cpp)
  target_include_directories(bench_scores PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/scores)
  target_compile_definitions(bench_scores PRIVATE QUORIX_SCORES_VERIFIER="$<TARGET_FILE:quorix-scores-verify>"
    QUORIX_GAME_FOLDER="${QUORIX_STAGE_DIR}")
  target_link_libraries(bench_scores PRIVATE quorix_scores quorix_verify)
  add_dependencies(bench_scores quorix-scores-verify)
endif()
