# Run at install time for one application (HP_DIST_ID, HP_DIST_APP,
# HP_INSTALL_APPDIR): the session bus's service file, which names the
# executable below the prefix installed to, so that the bus can start the
# application for a launcher's request (DBusActivatable in the menu entry).
set(_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/dbus-1/services")
set(_file "${_dir}/${HP_DIST_ID}.${HP_DIST_APP}.service")
message(STATUS "Installing: ${_file}")
file(MAKE_DIRECTORY "${_dir}")
file(WRITE "${_file}" "[D-BUS Service]\nName=${HP_DIST_ID}.${HP_DIST_APP}\n"
                      "Exec=\"${CMAKE_INSTALL_PREFIX}/${HP_INSTALL_APPDIR}/${HP_DIST_APP}\" --service\n")
