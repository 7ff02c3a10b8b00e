# Run by `cmake --install` and CPack: writes the demo server's service unit,
# whose ExecStart names the server where this installation puts it.
set(server "${CMAKE_INSTALL_PREFIX}/${HP_DEMO_INSTALLDIR}/hp-demo-server")
if(server MATCHES "[\"\\\\]")
  message(FATAL_ERROR "the service unit cannot name a path with quotes or backslashes: ${server}")
endif()
# Quoted, a path with spaces stays one word; "%" starts a specifier.
string(REPLACE "%" "%%" HP_DEMO_SERVER "${server}")
# One staging folder per destination: a package and a test may install at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(unit "${HP_DEMO_SERVICE_STAGE}/${destination}/dedoru6-demo.service")
configure_file("${HP_DEMO_SERVICE_IN}" "${unit}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE FILES "${unit}")
