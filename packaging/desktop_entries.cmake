# Install-time step: writes the desktop entries from their templates, with Exec
# naming the installed wrapper (quoted as desktop entries require).
foreach(dir BINDIR APPLICATIONS_DIR)
  if(IS_ABSOLUTE "${QUORIX_${dir}}")
    set(${dir} "${QUORIX_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${QUORIX_${dir}}")
  endif()
endforeach()

# Inside double quotes `"`, "`", "$" and "\" are escaped with a backslash, and
# every backslash is then doubled once more by the string rules; "%" is doubled.
set(exec "${BINDIR}/quorix")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(QUORIX_EXEC "\"${exec}\"")

foreach(template ${QUORIX_DESKTOP_TEMPLATES})
  get_filename_component(name "${template}" NAME_WLE)
  set(dest "$ENV{DESTDIR}${APPLICATIONS_DIR}/${name}")
  message(STATUS "Installing: ${dest}")
  configure_file("${template}" "${dest}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dest}")
endforeach()
