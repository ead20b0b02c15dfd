# Sanitizer and fuzzing builds (clang): `make test` makes them in build
# folders of their own (see the Makefile).
#
#   KESTO_SANITIZE=address,undefined   every target built and linked with
#                                      these sanitizers; undefined behaviour
#                                      stops the program
#   KESTO_FUZZ=ON                      the libFuzzer targets of tests/fuzz,
#                                      with the library instrumented for
#                                      coverage
#   KESTO_SMALL_BUFFERS=ON             every fixed buffer of the library a
#                                      few bytes to a few hundred
#                                      (platform/detail/buffers.h), for
#                                      tests only
set(KESTO_SANITIZE "" CACHE STRING "Sanitizers to build every target with (clang), e.g. address,undefined or thread")
option(KESTO_FUZZ "Build the libFuzzer targets of tests/fuzz (clang)" OFF)
option(KESTO_SMALL_BUFFERS "Make every fixed buffer of the library a few bytes (tests only)" OFF)
if(KESTO_SMALL_BUFFERS)
  add_compile_definitions(KESTO_SMALL_BUFFERS)
endif()
# The buffers' room checks (platform/detail/buffers.h) are on in debug
# builds, and in the sanitizer and small-buffer builds whatever their type.
if(KESTO_SANITIZE OR KESTO_SMALL_BUFFERS)
  add_compile_definitions(KESTO_ROOM_CHECKS)
endif()

# The flags go into CMAKE_<LANG>_FLAGS, so that what the build hands on
# (the consumer test's host, built against the installed tree) gets them too.
set(kesto_sanitize_flags "")
if(KESTO_SANITIZE)
  string(APPEND kesto_sanitize_flags " -fsanitize=${KESTO_SANITIZE} -fno-omit-frame-pointer -g")
  if(KESTO_SANITIZE MATCHES "undefined")
    string(APPEND kesto_sanitize_flags " -fno-sanitize-recover=undefined")
  endif()
endif()
if(KESTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for the fuzzer everywhere; only the fuzz targets link its main.
  string(APPEND kesto_sanitize_flags " -fsanitize=fuzzer-no-link")
endif()
if(kesto_sanitize_flags)
  foreach(var CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS)
    set(${var} "${${var}}${kesto_sanitize_flags}")
  endforeach()
endif()
