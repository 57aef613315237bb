# What a build for another processor (QUORIX_PORTABLE) sets for its compiler.
if(NOT QUORIX_ZSTD_SOURCE)
  message(FATAL_ERROR "QUORIX_PORTABLE needs QUORIX_ZSTD_SOURCE, Zstandard's source (scripts/portable-build.sh fetches it)")
endif()
if(EMSCRIPTEN)
  # Debian's emscripten finds its acorn (which its linker runs under node) only through NODE_PATH.
  if(NOT QUORIX_NODE_PATH)
    set(QUORIX_NODE_PATH "$ENV{NODE_PATH}")
  endif()
  if(NOT QUORIX_NODE_PATH)
    set(QUORIX_NODE_PATH /usr/share/nodejs)
  endif()
  set(QUORIX_NODE_PATH "${QUORIX_NODE_PATH}" CACHE PATH "Where node finds acorn for emscripten's linker")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${QUORIX_NODE_PATH}")
  # The replay ends and refuses through exceptions: WebAssembly's own, which cost nothing until
  # one is thrown (node and Chromium both have them). The page's build waits for the browser in the
  # middle of the game's loop (Asyncify), which cannot unwind WebAssembly's exceptions: it has
  # emscripten's JavaScript ones instead.
  if(QUORIX_WEB)
    set(QUORIX_EXCEPTIONS -fexceptions)
  else()
    set(QUORIX_EXCEPTIONS -fwasm-exceptions)
  endif()
  add_compile_options(${QUORIX_EXCEPTIONS})
  add_link_options(${QUORIX_EXCEPTIONS} -sALLOW_MEMORY_GROWTH=1)
  # A program run under node reads and writes the machine's files as they are, runs to its end
  # and returns its exit status; node loads it at once (no asynchronous compiling).
  set(QUORIX_NODE_LINK_OPTIONS -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
endif()

# Marks a program that runs under node when built by emscripten (nothing on other processors).
function(quorix_node_program target)
  if(EMSCRIPTEN)
    target_link_options(${target} PRIVATE ${QUORIX_NODE_LINK_OPTIONS})
  endif()
endfunction()
