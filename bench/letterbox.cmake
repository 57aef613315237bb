# The present's pixel work: the picture scaled into a window (run by hand, not a test).
add_executable(bench_letterbox ${CMAKE_CURRENT_LIST_DIR}/letterbox_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/sdl/letterbox.cpp)
target_link_libraries(bench_letterbox PRIVATE quorix_platform_common benchmark::benchmark)
