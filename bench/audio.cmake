# The audio's costs on the SDL backend: start-up and its memory, a track change, the mix.
if(TARGET quorix_sdl)
  add_executable(bench_audio ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp)
  target_include_directories(bench_audio PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/audio)
  target_compile_definitions(bench_audio PRIVATE QUORIX_STAGE_DIR="${QUORIX_STAGE_DIR}")
  target_link_libraries(bench_audio PRIVATE quorix_core quorix_sdl benchmark::benchmark)
endif()
