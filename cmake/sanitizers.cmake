# HP_SANITIZE=ON builds everything with AddressSanitizer (leak checking on)
# and UndefinedBehaviorSanitizer. Undefined behaviour stops the program like
# a memory error does, so a finding fails its test.
option(HP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(HP_SANITIZE)
  set(_hp_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_hp_sanitize_flags})
  add_link_options(${_hp_sanitize_flags})
endif()

# hp_sanitize_test(NAME): the test, and every program it starts, runs with
# the sanitizers' options. They come before any ASAN_OPTIONS, UBSAN_OPTIONS
# or LSAN_OPTIONS of the caller's, so a caller's own setting wins.
# Allocation stacks are two frames deep: a leak is then matched to the
# function that allocated the block itself (see cmake/lsan.supp), and the
# tests run at nearly full speed. ASAN_OPTIONS=malloc_context_size=30 shows
# more of a stack.
function(hp_sanitize_test name)
  if(NOT HP_SANITIZE)
    return()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
    "ASAN_OPTIONS=string_prepend:detect_leaks=1:malloc_context_size=2:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:;UBSAN_OPTIONS=string_prepend:print_stacktrace=1:;LSAN_OPTIONS=string_prepend:suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0:")
endfunction()
