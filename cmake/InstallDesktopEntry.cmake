# Run at install time (install(SCRIPT)): writes the desktop entry for the prefix being installed
# to, so that it names the program by its absolute path and works whether or not the prefix's bin
# is on PATH. Reads NW_SOURCE_DIR, NW_BINARY_DIR, NW_BINDIR and NW_DATADIR.
set(nw_program "${CMAKE_INSTALL_PREFIX}/${NW_BINDIR}/nibwise")
set(nw_icon "${CMAKE_INSTALL_PREFIX}/${NW_DATADIR}/icons/hicolor/scalable/apps/com.quorvale.NibwiseV4.svg")

# A value's string escapes (the file's own, taken off first when the desktop reads it).
function(nw_desktop_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One Exec argument: double-quoted, with '"', '`', '$' and '\' escaped inside the quotes and '%'
# doubled (a field code otherwise), then the string escapes.
function(nw_exec_argument out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "`" "\\`" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  string(REPLACE "%" "%%" text "${text}")
  nw_desktop_string(text "\"${text}\"")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

nw_exec_argument(nw_quoted "${nw_program}")
string(FIND "${nw_program}" "%" nw_percent)
if(nw_percent EQUAL -1)
  set(NW_DESKTOP_EXEC "${nw_quoted}")
else()
  # GLib looks the program up before it turns "%%" back into "%": a path holding "%" is started
  # by the shell, which is given it as an argument (sh -c 'exec "$0" "$@"' PATH FILES...).
  nw_exec_argument(nw_script [[exec "$0" "$@"]])
  set(NW_DESKTOP_EXEC "sh -c ${nw_script} ${nw_quoted}")
endif()
nw_desktop_string(NW_DESKTOP_TRYEXEC "${nw_program}")
nw_desktop_string(NW_DESKTOP_ICON "${nw_icon}")
configure_file("${NW_SOURCE_DIR}/packaging/linux/com.quorvale.NibwiseV4.desktop.in"
               "${NW_BINARY_DIR}/packaging/com.quorvale.NibwiseV4.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${NW_DATADIR}/applications" TYPE FILE
     FILES "${NW_BINARY_DIR}/packaging/com.quorvale.NibwiseV4.desktop")
