# Sanitizer and fuzzing builds (clang): `make test` makes them in build
# folders of their own (see the Makefile).
#
#   KESTO_SANITIZE=address,undefined   every target built and linked with
#                                      these sanitizers; undefined behaviour
#                                      stops the program
#   KESTO_FUZZ=ON                      the libFuzzer targets of tests/fuzz,
#                                      with the library instrumented for
#                                      coverage
set(KESTO_SANITIZE "" CACHE STRING "Sanitizers to build every target with (clang), e.g. address,undefined or thread")
option(KESTO_FUZZ "Build the libFuzzer targets of tests/fuzz (clang)" OFF)

if(KESTO_SANITIZE)
  add_compile_options(-fsanitize=${KESTO_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KESTO_SANITIZE})
  if(KESTO_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
if(KESTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for the fuzzer everywhere; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
