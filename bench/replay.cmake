# Recording and playback: recording's cost per frame, the headless replay of ten minutes of play
# as the verifier runs it (run by hand, not a test).
add_executable(bench_replay ${CMAKE_CURRENT_LIST_DIR}/replay_bench.cpp)
target_link_libraries(bench_replay PRIVATE quorix_verify benchmark::benchmark)
target_compile_definitions(bench_replay PRIVATE STAGE_DIR="${QUORIX_STAGE_DIR}" GAME_SCRIPT="$<TARGET_FILE:game-script>")
add_dependencies(bench_replay game-script)
