# Compiles the launcher's resources into a C source. The dialog and its style
# sheet are always there; the banner and icons only once the artwork generator
# has made them. Usage: cmake -DCOMPILER= -DSOURCE_DIR= -DGENERATED_DIR=
#   -DWORK_DIR= -DOUTPUT= -P embed_resources.cmake
set(files launcher.ui launcher.css)
foreach(name banner.bmp launcher-icon-16.png launcher-icon-32.png launcher-icon-48.png launcher-icon-256.png)
  if(EXISTS "${GENERATED_DIR}/${name}")
    list(APPEND files ${name})
  endif()
endforeach()

set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/org/quorix/launcher\">\n")
foreach(name ${files})
  string(APPEND xml "    <file>${name}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/launcher.gresource.xml" "${xml}")

execute_process(
  COMMAND "${COMPILER}" --generate-source --c-name launcher_resources
          --sourcedir "${SOURCE_DIR}" --sourcedir "${GENERATED_DIR}"
          --target "${WORK_DIR}/launcher_resources.c" "${WORK_DIR}/launcher.gresource.xml"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed for the launcher's resources")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${WORK_DIR}/launcher_resources.c" "${OUTPUT}")
