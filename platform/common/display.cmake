# The display calls back into its backend's screen (platform/screen.h), which a static library
# linked before the common one cannot answer. So the display's sources are built into each
# backend's own library instead, where the linker finds the screen beside them.
file(GLOB QUORIX_DISPLAY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/display*.cpp)
get_target_property(_quorix_common_sources quorix_platform_common SOURCES)
list(REMOVE_ITEM _quorix_common_sources ${QUORIX_DISPLAY_SOURCES})
set_property(TARGET quorix_platform_common PROPERTY SOURCES ${_quorix_common_sources})

function(quorix_display_into_backends)
  foreach(backend quorix_headless quorix_sdl)
    if(TARGET ${backend})
      target_sources(${backend} PRIVATE ${QUORIX_DISPLAY_SOURCES})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL quorix_display_into_backends)
