# The workbook writer of the Windows kit's C library, as a C host gets it:
# packs the cross build with cpack (the zip of `make windows-package`),
# unpacks it, builds workbook_host.c (strict C99) with the command line of
# the kit's README.txt, runs it under Wine in a folder that holds only the
# host and the kit's two DLLs, in a prefix where nothing is registered as
# "Excel.Application" (no spreadsheet program, no automation), and reads
# what it wrote back with openpyxl (check_workbook.py). Away from CI a
# missing openpyxl skips the test ("openpyxl is missing"); where CI is set
# it fails it.
#   cmake -D BUILD_WIN=<cross build> -D SOURCE=<source tree> -D WORK=<scratch folder>
#         -D CC=<mingw-w64 gcc> -D WINE_RUN=<scripts/wine-run> -D PREFIX=<wine prefix>
#         -D PYTHON=</usr/bin/python3> -P workbook_kit.cmake
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/run-step.cmake)

execute_process(COMMAND ${PYTHON} -c "import openpyxl" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
if(missing)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "openpyxl is missing, and CI is set: every witness must run in CI")
  endif()
  message("openpyxl is missing: scripts/install-deps installs it")
  return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_WIN}/CPackConfig.cmake -G ZIP -B ${WORK}/cpack)
file(GLOB zip ${WORK}/cpack/*.zip)
string(REGEX REPLACE "\\.zip$" "" top "${zip}")
get_filename_component(top ${top} NAME)
run(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} DIRECTORY ${WORK})
set(kit ${WORK}/${top})

# The README's command line, for this host.
file(STRINGS ${kit}/README.txt command REGEX "^ +x86_64-w64-mingw32-gcc-posix .* -o c_host\\.exe$")
if(NOT command)
  message(FATAL_ERROR "README.txt gives no command line that builds c_host.exe")
endif()
separate_arguments(command UNIX_COMMAND "${command}")
list(POP_FRONT command)
list(TRANSFORM command REPLACE "^host\\.c$" "workbook_host.c")
list(TRANSFORM command REPLACE "^c_host\\.exe$" "workbook_host.exe")
file(COPY ${SOURCE}/tests/capi/workbook_host.c DESTINATION ${kit})
run(COMMAND ${CC} ${command} -Wextra -Werror DIRECTORY ${kit})

set(dir ${WORK}/run)
file(MAKE_DIRECTORY ${dir})
file(COPY ${kit}/workbook_host.exe ${kit}/bin/KestoRudezoDoro18.dll ${kit}/bin/KestoRudezoDoro18C.dll DESTINATION ${dir})
run(COMMAND ${WINE_RUN} ${PREFIX} ${dir}/workbook_host.exe DIRECTORY ${dir} OUTPUT out)
if(NOT out MATCHES "^ok")
  message(FATAL_ERROR "workbook_host.exe printed:\n${out}")
endif()
run(COMMAND ${PYTHON} ${SOURCE}/tests/capi/check_workbook.py ${dir} OUTPUT out)
message(STATUS "${out}")
