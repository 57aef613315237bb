# The sound beneath the game: the mixer, MIDI files, the upsampler, soundfonts, the synthesizer and
# the recordings of the tracks.
# The mixer and its limiter on the headless backend.
add_executable(mixer_tests mixer_test.cpp limiter_test.cpp)
target_link_libraries(mixer_tests PRIVATE quorix_core quorix_headless GTest::gtest_main)
gtest_discover_tests(mixer_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The MIDI file reader and the upsampler on their own: no synthesizer linked.
set(COMMON_DIR ${PROJECT_SOURCE_DIR}/platform/common)
add_executable(midi_file_tests midi_file_test.cpp upsampler_test.cpp ${COMMON_DIR}/midi_file.cpp
  ${COMMON_DIR}/upsampler.cpp)
target_include_directories(midi_file_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(midi_file_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(midi_file_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The synthesizer rendering into the headless output; its own process, as it must render from the start.
add_executable(audio_render_tests midi_synth_test.cpp)
target_link_libraries(audio_render_tests PRIVATE quorix_core quorix_headless GTest::gtest_main)
gtest_discover_tests(audio_render_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)


# The soundfont reader and its cut-down soundfonts on crafted files: no synthesizer linked.
add_executable(soundfont_tests soundfont_test.cpp ${COMMON_DIR}/soundfont.cpp ${COMMON_DIR}/midi_file.cpp)
target_include_directories(soundfont_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(soundfont_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(soundfont_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The music from each song's cut-down soundfont against the whole one, on the real soundfont and
# the game's own tracks as the asset generator makes them.
add_executable(soundfont_render_tests soundfont_render_test.cpp)
target_link_libraries(soundfont_render_tests PRIVATE quorix_core
  "$<LINK_GROUP:RESCAN,quorix_headless,quorix_platform_common>" GTest::gtest_main)
if(TARGET assetgen_audio)
  target_link_libraries(soundfont_render_tests PRIVATE assetgen_audio)
  target_compile_definitions(soundfont_render_tests PRIVATE QUORIX_HAVE_ASSETGEN)
endif()
gtest_discover_tests(soundfont_render_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The recordings of the tracks: reading and playing crafted ones, and the game's own against the
# synthesizer.
if(TARGET recordmusic_encode)
  add_executable(recording_tests recording_test.cpp)
  target_link_libraries(recording_tests PRIVATE "$<LINK_GROUP:RESCAN,quorix_headless,quorix_platform_common>"
    recordmusic_encode GTest::gtest_main)
  target_compile_definitions(recording_tests PRIVATE QUORIX_STAGE_DATA="${QUORIX_STAGE_DIR}/data")
  add_dependencies(recording_tests music_recordings)
  gtest_discover_tests(recording_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
if(TARGET recordmusic_encode)
  add_executable(recording_play_tests recording_play_test.cpp)
  target_link_libraries(recording_play_tests PRIVATE quorix_core
    "$<LINK_GROUP:RESCAN,quorix_headless,quorix_platform_common>" recordmusic_encode GTest::gtest_main)
  gtest_discover_tests(recording_play_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
