# The Windows kit's C interface as a C host gets it: packs the cross build
# with cpack (the zip of `make windows-package`), checks that it carries the
# C library, unpacks it, builds the C host (host.c, strict C99, mingw-w64 gcc
# in C mode) with the command line of the kit's README.txt and with CMake
# through the kit's package (kesto::c), and runs both under Wine beside the
# kit's two DLLs; then builds the example of docs/c-api.md, as the document
# has it, by the same command line and runs it to its end.
#   cmake -D BUILD_WIN=<cross build> -D SOURCE=<source tree> -D WORK=<scratch folder>
#         -D CC=<mingw-w64 gcc> -D WINE_RUN=<scripts/wine-run> -P kit.cmake
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/run-step.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/example.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_WIN}/CPackConfig.cmake -G ZIP -B ${WORK}/cpack)
file(GLOB zip ${WORK}/cpack/*.zip)
run(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT listing)
string(REGEX REPLACE "\\.zip$" "" top "${zip}")
get_filename_component(top ${top} NAME)
foreach(file bin/KestoRudezoDoro18C.dll lib/libKestoRudezoDoro18C.dll.a include/kesto/capi/kesto_c.h)
  if(NOT listing MATCHES "(^|\n)${top}/${file}(\n|$)")
    message(FATAL_ERROR "the kit lacks ${file}")
  endif()
endforeach()
run(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} DIRECTORY ${WORK})
set(kit ${WORK}/${top})

# What the host compares: the golden lines, and the text file they make
# under code page 936 (iconv's GBK), each line ending in CR LF.
set(run_dir ${WORK}/run)
file(MAKE_DIRECTORY ${run_dir})
file(READ ${SOURCE}/tests/text/golden/worked_titled_framed.txt golden)
file(WRITE ${run_dir}/golden.txt "${golden}")
string(REPLACE "\n" "\r\n" crlf "${golden}")
file(WRITE ${WORK}/golden-crlf.txt "${crlf}")
execute_process(COMMAND iconv -f UTF-8 -t GBK ${WORK}/golden-crlf.txt OUTPUT_FILE ${run_dir}/expected.txt
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "iconv cannot convert the golden file to GBK")
endif()

# The host's run: in a folder of its own, beside the two DLLs. No automation
# server is registered for it, so it saves no workbook.
function(check_host name exe)
  set(dir ${run_dir}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${exe} ${kit}/bin/KestoRudezoDoro18.dll ${kit}/bin/KestoRudezoDoro18C.dll
    ${run_dir}/golden.txt ${run_dir}/expected.txt DESTINATION ${dir})
  get_filename_component(exe_name ${exe} NAME)
  run(COMMAND ${WINE_RUN} ${BUILD_WIN}/wineprefix ${dir}/${exe_name} golden.txt expected.txt .936 --no-server
    DIRECTORY ${dir} OUTPUT out)
  if(NOT out MATCHES "^ok")
    message(FATAL_ERROR "${name}: the C host printed:\n${out}")
  endif()
  message(STATUS "${name}: the lines, table.txt, report.htm and every refusal as expected")
endfunction()

# By the README's command line.
file(STRINGS ${kit}/README.txt command REGEX "^ +x86_64-w64-mingw32-gcc-posix .* -o c_host\\.exe$")
if(NOT command)
  message(FATAL_ERROR "README.txt gives no command line that builds c_host.exe")
endif()
separate_arguments(command UNIX_COMMAND "${command}")
list(POP_FRONT command)
file(COPY ${SOURCE}/tests/capi/host.c DESTINATION ${kit})
run(COMMAND ${CC} ${command} -Werror DIRECTORY ${kit})
check_host(readme ${kit}/c_host.exe)

# And with CMake, through the kit's package: the C project of the Linux test.
run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/capi/project -B ${WORK}/cmake-host
  -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake -DKesto_DIR=${kit}/lib/cmake/Kesto
  -DKESTO_C_HOST=${SOURCE}/tests/capi/host.c)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake-host)
check_host(find_package ${WORK}/cmake-host/c_host.exe)

# The example of docs/c-api.md, by the README's command line. It runs in a
# prefix of the kit's own, in which nothing is registered as
# "Excel.Application" (the COM tests register their server in the build's
# prefix), so that its workbook export gives -4: the report handler takes
# that report, and the program goes on to its end. A box shown instead
# would block it until wine-run's time limit.
example(c-api.md c code)
file(WRITE ${kit}/example.c "${code}")
set(example_command ${command})
list(TRANSFORM example_command REPLACE "^host\\.c$" "example.c")
list(TRANSFORM example_command REPLACE "^c_host\\.exe$" "example.exe")
run(COMMAND ${CC} ${example_command} -Wextra -Werror DIRECTORY ${kit})
set(dir ${run_dir}/example)
file(MAKE_DIRECTORY ${dir})
file(COPY ${kit}/example.exe ${kit}/bin/KestoRudezoDoro18.dll ${kit}/bin/KestoRudezoDoro18C.dll DESTINATION ${dir})
execute_process(COMMAND ${WINE_RUN} ${WORK}-wineprefix ${dir}/example.exe WORKING_DIRECTORY ${dir}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
string(REPLACE "\r" "" err "${err}")
set(no_server "The spreadsheet automation server cannot be started.")
if(NOT status EQUAL 0 OR NOT out STREQUAL "${golden}table.xlsx: ${no_server}\n"
   OR NOT err STREQUAL "report 6 (result -4): ${no_server}\n")
  message(FATAL_ERROR "docs/c-api.md's example ended with ${status}, printed:\n${out}\nand on standard error:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${run_dir}/expected.txt ${dir}/table.txt
  RESULT_VARIABLE differ)
if(differ OR EXISTS ${dir}/table.xlsx)
  message(FATAL_ERROR "docs/c-api.md's example: table.txt is not the expected bytes, or a table.xlsx was made")
endif()
message(STATUS "docs/c-api.md's example: the lines, table.txt in code page 936, and the workbook's -4 by its report handler")
