# Helpers shared by every folder.

# hp_add_test(NAME SOURCES src... [LIBS lib...] [TIMEOUT s])
# A QtTest executable registered with CTest; every test links the test
# support library, which isolates HOME and the XDG folders.
function(hp_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE hp_testsupport ${T_LIBS})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${HP_APP_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HP_APP_STAGE=${HP_APP_DIR}")
  hp_sanitize_test(${name})
endfunction()

# hp_add_bench(NAME SOURCES src... [LIBS lib...]): built, not registered.
function(hp_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE hp_testsupport ${B_LIBS})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${HP_APP_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
