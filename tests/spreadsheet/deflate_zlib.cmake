# The package writer with the zlib backend of its compressor (the Windows
# build's) on Linux: a build tree of its own configured with
# KESTO_DEFLATE=zlib and the compilers and options of this one, in which the
# test programs of the package, the server and the workbook export are
# built and run as they are here (every part read back by zipfile and
# openpyxl, the file cut off at every point, Zip64, threads at once).
#   cmake -D SOURCE=<tree> -D BUILD=<folder> -D CONFIGURE=<option|...>
#         -D PROGRAMS=<target=path|...> -P deflate_zlib.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" CONFIGURE "${CONFIGURE}")
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
include(${SOURCE}/cmake/run-step.cmake)
set(WORK ${BUILD})
file(MAKE_DIRECTORY ${BUILD})
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DKESTO_DEFLATE=zlib -DKESTO_BUILD_BENCH=OFF
    -DKESTO_BUILD_CLI=OFF ${CONFIGURE})
endif()
set(targets)
foreach(program ${PROGRAMS})
  string(REGEX REPLACE "=.*" "" target ${program})
  list(APPEND targets ${target})
endforeach()
run(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${targets})
# The compressor that the library holds is zlib's.
execute_process(COMMAND nm ${BUILD}/libkesto_static.a OUTPUT_VARIABLE symbols ERROR_QUIET)
if(NOT symbols MATCHES " U deflateInit2_\n" OR symbols MATCHES "isal_deflate")
  message(FATAL_ERROR "the zlib build's library does not deflate with zlib alone")
endif()
set(ENV{KESTO_SOURCE_DIR} ${SOURCE})
foreach(program ${PROGRAMS})
  string(REGEX REPLACE "^[^=]*=" "" path ${program})
  execute_process(COMMAND ${BUILD}/${path} --gtest_brief=1 RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${path} failed with the zlib backend (${status})")
  endif()
  message(STATUS "${path}: passed with the zlib backend")
endforeach()
