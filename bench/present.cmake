# What a shown frame and a mixed block cost below the game: the blits with their row signatures,
# the conversion and scaling into a window, the limiter (run by hand, not a test).
add_executable(bench_present_mix ${CMAKE_CURRENT_LIST_DIR}/present_mix_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/sdl/letterbox.cpp)
target_link_libraries(bench_present_mix PRIVATE quorix_platform_common benchmark::benchmark)
