# The C interface from outside: installs the build into a staging prefix (or,
# with DEB, unpacks the Debian package's tree), moves the tree, and then
#   MODE host:    builds the C host (host.c, strict C99) against it with
#                 find_package(Kesto) (kesto::c) and with pkg-config (kesto-c),
#                 runs both, and reads the workbook they saved with openpyxl;
#   MODE python:  runs the Python module's tests (tests/python/) with
#                 Debian's pytest, the module imported from the tree.
#   cmake -D BUILD=<build> -D SOURCE=<tree> -D WORK=<scratch> -D MODE=host|python
#         -D CC=<compiler> -D PKG_CONFIG=<pkg-config> -D PYTHON=/usr/bin/python3
#         [-D GENERATOR=... -D MAKE_PROGRAM=...] [-D DEB=ON -D CPACK=<cpack>] -P run.cmake
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/run-step.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(DEB)
  run(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -G DEB -B ${WORK}/cpack)
  file(GLOB deb ${WORK}/cpack/*.deb)
  run(COMMAND dpkg-deb -x ${deb} ${WORK}/root)
  file(RENAME ${WORK}/root/usr ${WORK}/staged)
else()
  run(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/staged)
endif()
file(RENAME ${WORK}/staged ${WORK}/prefix)
set(prefix ${WORK}/prefix)
foreach(file include/kesto/capi/kesto_c.h lib*/libKestoRudezoDoro18C.so.1 lib*/pkgconfig/kesto-c.pc
             lib/python3/dist-packages/kesto/__init__.py lib/python3/dist-packages/kesto/_location.py)
  file(GLOB found ${prefix}/${file})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

if(MODE STREQUAL "python")
  # The module from the moved tree, as Debian's python3 finds it under /usr.
  run(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/lib/python3/dist-packages
    KESTO_TEST_SOURCE=${SOURCE} --unset=KESTO_C_LIBRARY
    ${PYTHON} -m pytest -q -p no:cacheprovider ${SOURCE}/tests/python
    OUTPUT out)
  message(STATUS "${out}")
  return()
endif()

# What the host compares: the golden lines, and the text file they make in
# C.UTF-8 (the same bytes, each line ending in CR LF).
set(golden ${SOURCE}/tests/text/golden/worked_titled_framed.txt)
file(READ ${golden} lines)
string(REPLACE "\n" "\r\n" crlf "${lines}")
file(WRITE ${WORK}/golden-crlf.txt "${crlf}")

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
  message(STATUS "${name}: the lines, table.txt, report.htm, table.xlsx and every refusal as expected")
endfunction()

set(generate -G ${GENERATOR})
if(MAKE_PROGRAM)
  list(APPEND generate -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/capi/project -B ${WORK}/cmake-build ${generate}
  -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix} -DKESTO_C_HOST=${SOURCE}/tests/capi/host.c)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake-build)
check_host(find_package ${WORK}/cmake-build/c_host)

file(GLOB pcfile ${prefix}/lib*/pkgconfig/kesto-c.pc)
get_filename_component(pcdir ${pcfile} DIRECTORY)
run(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG} --cflags --libs kesto-c OUTPUT flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(COMMAND ${CC} -std=c99 -pedantic -Wall -Wextra -Werror ${SOURCE}/tests/capi/host.c ${flags}
  -o ${WORK}/pkg-config-host)
get_filename_component(libdir ${pcdir} DIRECTORY)
check_host(pkg-config ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/pkg-config-host)
