# The synthesizer opens FluidSynth when it first makes one (platform/common/midi_synth.cpp), so a
# program that never does, such as the journal verifier, does not load it and the sixty-odd
# libraries it brings. The build takes its headers and flags, and the library's run-time name.
target_include_directories(quorix_platform_common PUBLIC
  $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(quorix_platform_common PUBLIC $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_COMPILE_OPTIONS>)
find_library(QUORIX_FLUIDSYNTH_LIBRARY fluidsynth HINTS ${FLUIDSYNTH_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${QUORIX_FLUIDSYNTH_LIBRARY} OUTPUT_VARIABLE _fluidsynth_headers
  RESULT_VARIABLE _fluidsynth_objdump)
if(NOT _fluidsynth_objdump EQUAL 0 OR NOT _fluidsynth_headers MATCHES "SONAME +([^ \n]+)")
  message(FATAL_ERROR "cannot read the run-time name of ${QUORIX_FLUIDSYNTH_LIBRARY}")
endif()
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/midi_synth.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QUORIX_FLUIDSYNTH_SONAME="${CMAKE_MATCH_1}")
target_link_libraries(quorix_platform_common PUBLIC ${CMAKE_DL_LIBS})
