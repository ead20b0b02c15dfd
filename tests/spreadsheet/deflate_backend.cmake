# The package writer with its other compressor on Linux (BACKEND: zlib, the
# default and the Windows build's, or isal): a build tree of its own
# configured with KESTO_DEFLATE=BACKEND and the compilers and options of
# this one, in which the test programs of the package, the server and the
# workbook export are built and run as they are here (every part read back
# by zipfile and openpyxl, the file cut off at every point, Zip64, threads
# at once, the same bytes whatever the number of threads).
#   cmake -D SOURCE=<tree> -D BUILD=<folder> -D BACKEND=<zlib|isal>
#         -D CONFIGURE=<option|...> -D PROGRAMS=<target=path|...> -P deflate_backend.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" CONFIGURE "${CONFIGURE}")
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
include(${SOURCE}/cmake/run-step.cmake)
set(WORK ${BUILD})
file(MAKE_DIRECTORY ${BUILD})
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DKESTO_DEFLATE=${BACKEND} -DKESTO_BUILD_BENCH=OFF
    -DKESTO_BUILD_CLI=OFF ${CONFIGURE})
endif()
set(targets)
foreach(program ${PROGRAMS})
  string(REGEX REPLACE "=.*" "" target ${program})
  list(APPEND targets ${target})
endforeach()
run(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${targets})
# The compressor that the library holds is the backend's alone.
execute_process(COMMAND nm ${BUILD}/libkesto_static.a OUTPUT_VARIABLE symbols ERROR_QUIET)
if(BACKEND STREQUAL "zlib")
  set(wanted " U deflateInit2_\n")
  set(unwanted "isal_deflate")
else()
  set(wanted " U isal_deflate\n")
  set(unwanted "deflateInit2_")
endif()
if(NOT symbols MATCHES "${wanted}" OR symbols MATCHES "${unwanted}")
  message(FATAL_ERROR "the ${BACKEND} build's library does not deflate with ${BACKEND} alone")
endif()
set(ENV{KESTO_SOURCE_DIR} ${SOURCE})
foreach(program ${PROGRAMS})
  string(REGEX REPLACE "^[^=]*=" "" path ${program})
  execute_process(COMMAND ${BUILD}/${path} --gtest_brief=1 RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${path} failed with the ${BACKEND} backend (${status})")
  endif()
  message(STATUS "${path}: passed with the ${BACKEND} backend")
endforeach()
