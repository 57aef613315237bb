# The synthesizer opens FluidSynth when it first makes one (platform/common/midi_synth.cpp), so a
# program that never does, such as the journal verifier, does not load it and the sixty-odd
# libraries it brings. The build takes its headers and flags, and the library's run-time name.
target_include_directories(quorix_platform_common PUBLIC
  $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(quorix_platform_common PUBLIC $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_COMPILE_OPTIONS>)
quorix_library_soname(_fluidsynth_soname fluidsynth ${FLUIDSYNTH_LIBRARY_DIRS})
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/midi_synth.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QUORIX_FLUIDSYNTH_SONAME="${_fluidsynth_soname}")
target_link_libraries(quorix_platform_common PUBLIC ${CMAKE_DL_LIBS})
