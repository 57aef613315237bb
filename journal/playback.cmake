# Playback through the core, and the verifier. quorix_playback leaves the backend to the program
# (game-script and the verifier run headless, the game on SDL); quorix_verify is headless.
add_library(quorix_playback STATIC ${CMAKE_CURRENT_SOURCE_DIR}/playback/playback.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/playback/recording.cpp ${CMAKE_CURRENT_SOURCE_DIR}/playback/viewer.cpp)
target_link_libraries(quorix_playback PUBLIC quorix_journal quorix_core PRIVATE conv_convert)

add_library(quorix_verify STATIC ${CMAKE_CURRENT_SOURCE_DIR}/playback/verify.cpp)
target_link_libraries(quorix_verify PUBLIC quorix_playback quorix_headless)
