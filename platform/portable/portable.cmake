# A build for another processor (QUORIX_PORTABLE: wasm32 through emscripten, arm64 through a
# cross compiler) links no system library: the replay on those machines needs none of the
# fonts, the synthesizer or the CD. Included by platform/CMakeLists.txt once
# quorix_platform_common exists.

# No FreeType or fontconfig: text.cpp gives way to a text service that finds no face, so the game
# draws no text (what the game decides never depends on its text).
get_target_property(_common_sources quorix_platform_common SOURCES)
list(REMOVE_ITEM _common_sources ${CMAKE_CURRENT_SOURCE_DIR}/common/text.cpp)
list(APPEND _common_sources ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
set_target_properties(quorix_platform_common PROPERTIES SOURCES "${_common_sources}")

# The synthesizer opens FluidSynth with dlopen when it first makes one, and the replay never does;
# the recordings of the tracks are decoded by libvorbisfile, here one that decodes nothing
# (vorbisfile.cpp). The build needs only their declarations, which it takes from the build
# machine's headers alone (a view holding just those, so no other system header is found for the
# target).
set(QUORIX_LIBRARY_HEADERS "/usr/include" CACHE PATH "Folder holding fluidsynth.h, fluidsynth/, vorbis/ and ogg/")
set(_headers_view "${CMAKE_BINARY_DIR}/include/declarations-only")
file(MAKE_DIRECTORY "${_headers_view}")
foreach(name fluidsynth.h fluidsynth vorbis ogg)
  if(NOT EXISTS "${QUORIX_LIBRARY_HEADERS}/${name}")
    message(FATAL_ERROR "no ${name} in ${QUORIX_LIBRARY_HEADERS} (Debian's libfluidsynth-dev, libvorbis-dev and libogg-dev)")
  endif()
  if(NOT EXISTS "${_headers_view}/${name}")
    file(CREATE_LINK "${QUORIX_LIBRARY_HEADERS}/${name}" "${_headers_view}/${name}" SYMBOLIC)
  endif()
endforeach()
target_include_directories(quorix_platform_common SYSTEM PUBLIC "${_headers_view}")
target_sources(quorix_platform_common PRIVATE ${CMAKE_CURRENT_LIST_DIR}/vorbisfile.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../common/midi_synth.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QUORIX_FLUIDSYNTH_SONAME="libfluidsynth.so.3")
target_link_libraries(quorix_platform_common PUBLIC ${CMAKE_DL_LIBS})
