# Records the known game the server replays at start: a short game of this build, filled at
# once with the piece dropped fast, in a copy of the staged game folder.
#   cmake -DSTAGE=... -DGAME_SCRIPT=... -DWORK=... -DOUT=... -P known_game.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${STAGE}/" DESTINATION "${WORK}/game" PATTERN "replays" EXCLUDE)
set(script "wait 100\nkey press RETURN\nwait 50\nkey down SPACE\n")
foreach(i RANGE 600)
  string(APPEND script "wait 100\nkey repeat SPACE\n")
endforeach()
string(APPEND script "key up SPACE\nwait 1000\n")
file(WRITE "${WORK}/known.script" "${script}")
file(REMOVE "${OUT}")
execute_process(COMMAND "${GAME_SCRIPT}" --dir "${WORK}/game" --record "${OUT}" "${WORK}/known.script"
  OUTPUT_QUIET RESULT_VARIABLE failed)
execute_process(COMMAND "${GAME_SCRIPT}" --dir "${WORK}/game" --replay "${OUT}" OUTPUT_VARIABLE replayed
  ERROR_QUIET)
file(REMOVE_RECURSE "${WORK}")
if(failed OR NOT replayed MATCHES "\\] game difficulty")
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "the known game did not record a finished game: ${replayed}")
endif()
