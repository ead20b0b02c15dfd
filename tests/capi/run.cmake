# The C interface from outside: installs the build into a staging prefix (or,
# with DEB, unpacks the Debian package's tree), moves the tree, and then
#   MODE host:    builds the C host (host.c, strict C99) against it with
#                 find_package(Kesto) (kesto::c) and with pkg-config (kesto-c),
#                 runs both, and reads the workbook they saved with openpyxl;
#                 builds and runs the example of docs/c-api.md;
#   MODE python:  runs the Python module's tests (tests/python/) with
#                 Debian's pytest, the module imported from the tree, and the
#                 example of docs/python.md.
#   cmake -D BUILD=<build> -D SOURCE=<tree> -D WORK=<scratch> -D MODE=host|python
#         -D CC=<compiler> -D PKG_CONFIG=<pkg-config> -D PYTHON=/usr/bin/python3
#         [-D GENERATOR=... -D MAKE_PROGRAM=...] [-D C_FLAGS=... -D LINKER_FLAGS=...]
#         [-D PRELOAD=<sanitizer runtime>] [-D DEB=ON -D CPACK=<cpack>] -P run.cmake
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/run-step.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/example.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(DEB)
  run(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -G DEB -B ${WORK}/cpack)
  # Every package cpack makes, unpacked into one root.
  file(GLOB debs ${WORK}/cpack/*.deb)
  foreach(deb ${debs})
    run(COMMAND dpkg-deb -x ${deb} ${WORK}/root)
  endforeach()
  file(RENAME ${WORK}/root/usr ${WORK}/staged)
else()
  run(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/staged)
endif()
file(RENAME ${WORK}/staged ${WORK}/prefix)
set(prefix ${WORK}/prefix)
# The libraries' folder is lib/ or, on a multiarch layout, lib/<architecture>/.
foreach(file include/kesto/capi/kesto_c.h libKestoRudezoDoro18C.so.1 pkgconfig/kesto-c.pc
             lib/python3/dist-packages/kesto/__init__.py lib/python3/dist-packages/kesto/_location.py
             lib/python3/dist-packages/kesto/py.typed)
  file(GLOB found ${prefix}/${file} ${prefix}/lib*/${file} ${prefix}/lib*/*/${file})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# What the hosts compare: the golden lines, and the text file they make in
# C.UTF-8 (the same bytes, each line ending in CR LF).
set(golden ${SOURCE}/tests/text/golden/worked_titled_framed.txt)
file(READ ${golden} lines)
string(REPLACE "\n" "\r\n" crlf "${lines}")
file(WRITE ${WORK}/golden-crlf.txt "${crlf}")

# A documented example, run in a folder of its own: it prints the golden
# lines (and `more`), and writes table.txt and table.xlsx.
function(check_example name more)
  set(dir ${WORK}/run/${name})
  file(MAKE_DIRECTORY ${dir})
  run(COMMAND ${ARGN} DIRECTORY ${dir} OUTPUT out)
  if(NOT out STREQUAL "${lines}${more}")
    message(FATAL_ERROR "${name} printed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/golden-crlf.txt ${dir}/table.txt
    RESULT_VARIABLE differ)
  file(READ ${dir}/table.xlsx magic LIMIT 4 HEX)
  if(differ OR NOT magic STREQUAL "504b0304")
    message(FATAL_ERROR "${name}: table.txt or table.xlsx is not as expected")
  endif()
  message(STATUS "${name}: the lines, table.txt and table.xlsx as expected")
endfunction()

if(MODE STREQUAL "python")
  # The module from the moved tree, as Debian's python3 finds it under /usr.
  set(python_env ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/lib/python3/dist-packages --unset=KESTO_C_LIBRARY)
  if(PRELOAD)
    # The interpreter itself is not instrumented, and keeps what it
    # allocates until it exits: no leak report.
    list(APPEND python_env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
  endif()
  run(COMMAND ${python_env} KESTO_TEST_SOURCE=${SOURCE}
    ${PYTHON} -m pytest -q -p no:cacheprovider ${SOURCE}/tests/python
    OUTPUT out)
  message(STATUS "${out}")
  example(python.md python code)
  file(WRITE ${WORK}/example.py "${code}")
  check_example(docs/python.md "-2\n2 no/such/folder/table.xlsx\n" ${python_env} ${PYTHON} ${WORK}/example.py)
  return()
endif()

function(check_host name)
  set(dir ${WORK}/run/${name})
  file(MAKE_DIRECTORY ${dir})
  run(COMMAND ${ARGN} ${golden} ${WORK}/golden-crlf.txt C.UTF-8 DIRECTORY ${dir} OUTPUT out)
  if(NOT out STREQUAL "ok\n")
    message(FATAL_ERROR "${name}: the host printed:\n${out}")
  endif()
  run(COMMAND ${PYTHON} ${SOURCE}/tests/excel/read_xlsx.py ${dir}/table.xlsx 3 2 OUTPUT cells)
  foreach(text A BB 1 22 333 4)
    if(NOT cells MATCHES "\"${text}\"")
      message(FATAL_ERROR "${name}: table.xlsx lacks the cell \"${text}\":\n${cells}")
    endif()
  endforeach()
  # The workbook writer's: an identifier a text, a price a number of two
  # decimals, a date a date.
  run(COMMAND ${PYTHON} ${SOURCE}/tests/workbook/read_workbook.py cells ${dir}/written.xlsx OUTPUT written)
  foreach(line "sheet Orders freeze=A2 filter=A1:C3" "A2 s \"007\" General" "B2 n 1.5 0.00"
               "C3 d 2024-03-01T00:00:00 yyyy-mm-dd")
    string(FIND "${written}" "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name}: written.xlsx lacks \"${line}\":\n${written}")
    endif()
  endforeach()
  message(STATUS "${name}: the lines, table.txt, report.htm, table.xlsx, written.xlsx and every refusal as expected")
endfunction()

set(generate -G ${GENERATOR})
if(MAKE_PROGRAM)
  list(APPEND generate -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/capi/project -B ${WORK}/cmake-build ${generate}
  -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  -DCMAKE_PREFIX_PATH=${prefix} -DKESTO_C_HOST=${SOURCE}/tests/capi/host.c)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake-build)
check_host(find_package ${WORK}/cmake-build/c_host)

file(GLOB pcfile ${prefix}/lib*/pkgconfig/kesto-c.pc ${prefix}/lib*/*/pkgconfig/kesto-c.pc)
get_filename_component(pcdir ${pcfile} DIRECTORY)
run(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG} --cflags --libs kesto-c OUTPUT flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run(COMMAND ${CC} -std=c99 -pedantic -Wall -Wextra -Werror ${c_flags} ${SOURCE}/tests/capi/host.c ${flags}
  ${linker_flags} -o ${WORK}/pkg-config-host)
get_filename_component(libdir ${pcdir} DIRECTORY)
check_host(pkg-config ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/pkg-config-host)

example(c-api.md c code)
file(WRITE ${WORK}/example.c "${code}")
run(COMMAND ${CC} -std=c99 -pedantic -Wall -Wextra -Werror ${c_flags} ${WORK}/example.c ${flags} ${linker_flags}
  -o ${WORK}/example)
check_example(docs/c-api.md "table.xlsx: saved\n" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/example)
