# The consumer test: installs the build into a staging prefix, moves the
# installed tree elsewhere, and builds and runs a host against it twice, with
# find_package(Kesto) (project/, both libraries) and with pkg-config (the
# compiler called with `pkg-config --cflags --libs`, kesto and kesto-static).
# The host's main() is the README's API example as it stands (docs/api.md
# holds the same).
#   cmake -D BUILD=<build folder> -D SOURCE=<source tree> -D WORK=<scratch folder>
#         -D CXX=<compiler> -D GENERATOR=<generator> -D MAKE_PROGRAM=<make>
#         -D PKG_CONFIG=<pkg-config> [-D CXX_FLAGS=...] [-D LINKER_FLAGS=...]
#         [-D DEB=ON -D CPACK=<cpack>] -P run.cmake
# With DEB, the tree is the Debian packages' (made with cpack, each unpacked
# with dpkg-deb) instead of the build's `cmake --install`. Their .pc files
# name /usr itself, so pkg-config is told the moved tree's prefix.
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/run-step.cmake)

file(READ ${SOURCE}/tests/text/golden/worked_titled_framed.txt golden)

# Runs a host program in a folder of its own and checks its 12 lines, the
# text file it wrote and that it saved a workbook.
function(check_host name)
  set(dir ${WORK}/run/${name})
  file(MAKE_DIRECTORY ${dir})
  run(COMMAND ${ARGN} DIRECTORY ${dir} OUTPUT out)
  if(NOT out STREQUAL golden)
    message(FATAL_ERROR "${name}: the lines differ from tests/text/golden/worked_titled_framed.txt:\n${out}")
  endif()
  file(GLOB written RELATIVE ${dir} ${dir}/*)
  if(NOT written STREQUAL "table.txt;table.xlsx")
    message(FATAL_ERROR "${name}: wrote ${written} instead of table.txt and table.xlsx")
  endif()
  file(READ ${dir}/table.xlsx magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "504b0304")
    message(FATAL_ERROR "${name}: table.xlsx is not a zip file")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/golden-crlf.txt ${dir}/table.txt
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${name}: ${dir}/table.txt differs from the golden lines with CR LF")
  endif()
  message(STATUS "${name}: 12 lines, table.txt and table.xlsx as expected")
endfunction()

# Each library that the package's shared library links belongs to a Debian
# package that the package depends on.
function(check_depends tree depends)
  file(GLOB_RECURSE library ${tree}/lib/libKestoRudezoDoro18.so.*.*)
  run(COMMAND readelf -d ${library} OUTPUT dynamic)
  run(COMMAND ldd ${library} OUTPUT loaded)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
  set(paths "")
  foreach(entry ${needed})
    string(REGEX REPLACE ".*\\[(.+)\\]" "\\1" name "${entry}")
    string(REGEX REPLACE "([][+.*?^$()|\\])" "\\\\\\1" pattern "${name}")
    if("${loaded}" MATCHES "${pattern} => ([^ ]+)")
      list(APPEND paths "=> ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT paths)
    message(FATAL_ERROR "${library}: no linked libraries found")
  endif()
  string(REGEX REPLACE "\\([^)]*\\)| " "" names "${depends}")
  string(REGEX REPLACE "[,|]" ";" names "${names}")
  foreach(path ${paths})
    string(REGEX REPLACE "^=> " "" path "${path}")
    # On a merged /usr a library lies under /lib and /usr/lib both.
    string(REGEX REPLACE "^/usr/" "/" other "${path}")
    if(other STREQUAL path)
      set(other /usr${path})
    endif()
    execute_process(COMMAND dpkg-query -S ${path} ${other} OUTPUT_VARIABLE owner ERROR_QUIET)
    if(owner MATCHES "^([^:, ]+)")
      set(owner ${CMAKE_MATCH_1})
      if(NOT owner IN_LIST names)
        message(FATAL_ERROR "the library links ${path} of ${owner}, not among the package's dependencies: ${depends}")
      endif()
    endif()
  endforeach()
  message(STATUS "Depends: ${depends}")
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "\n" "\r\n" golden_crlf "${golden}")
file(WRITE ${WORK}/golden-crlf.txt "${golden_crlf}")

# The host's main(): the README's API example, its #include lines first.
# docs/api.md opens with the same example, which must not drift from it.
file(READ ${SOURCE}/README.md readme)
if(NOT readme MATCHES "\n```cpp\n([^`]*)```")
  message(FATAL_ERROR "README.md: no ```cpp block")
endif()
set(example "${CMAKE_MATCH_1}")
file(READ ${SOURCE}/docs/api.md api)
if(NOT api MATCHES "\n```cpp\n([^`]*)```" OR NOT CMAKE_MATCH_1 STREQUAL example)
  message(FATAL_ERROR "docs/api.md: its first ```cpp block is not the README's API example")
endif()
string(REGEX MATCHALL "#include[^\n]*" includes "${example}")
string(REGEX REPLACE "#include[^\n]*\n" "" body "${example}")
list(JOIN includes "\n" includes)
file(WRITE ${WORK}/main.cpp "${includes}\n#include \"check.h\"\n\nint main() {\n${body}    return consumer::Check(fields, values, lines);\n}\n")

if(DEB)
  # The Debian packages, unpacked into one scratch root: its /usr is the tree.
  run(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -G DEB -B ${WORK}/cpack)
  file(GLOB debs ${WORK}/cpack/*.deb)
  set(depends "")
  foreach(deb ${debs})
    run(COMMAND dpkg-deb -f ${deb} Depends OUTPUT more)
    string(STRIP "${more}" more)
    if(more)
      list(APPEND depends "${more}")
    endif()
    run(COMMAND dpkg-deb -x ${deb} ${WORK}/root)
  endforeach()
  list(JOIN depends ", " depends)
  file(RENAME ${WORK}/root/usr ${WORK}/staged)
  check_depends(${WORK}/staged "${depends}")
else()
  run(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/staged)
endif()
# Then move the tree: nothing installed may depend on where it was put, nor
# on the build or source folders.
file(RENAME ${WORK}/staged ${WORK}/prefix)
set(prefix ${WORK}/prefix)
file(GLOB_RECURSE texts ${prefix}/*.cmake ${prefix}/*.pc ${prefix}/*.h)
foreach(file ${texts})
  file(READ ${file} text)
  foreach(path ${WORK}/staged ${BUILD} ${SOURCE})
    string(FIND "${text}" "${path}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} names ${path}")
    endif()
  endforeach()
endforeach()
# The libraries and what finds them lie in lib/, or lib/<architecture>/.
file(GLOB_RECURSE libdir LIST_DIRECTORIES false ${prefix}/lib/libKestoRudezoDoro18.so)
if(NOT libdir)
  message(FATAL_ERROR "not installed: libKestoRudezoDoro18.so")
endif()
get_filename_component(libdir ${libdir} DIRECTORY)
foreach(file ${libdir}/cmake/Kesto/KestoConfig.cmake ${libdir}/cmake/Kesto/KestoConfigVersion.cmake
             ${libdir}/pkgconfig/kesto.pc ${libdir}/pkgconfig/kesto-static.pc ${prefix}/include/kesto/frame/kesto.h)
  file(GLOB found ${file})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The tool, from the moved tree, and its manual page.
if(EXISTS ${prefix}/bin/kesto)
  file(WRITE ${WORK}/table.csv "A,BB\n1,22\n333,4\n")
  run(COMMAND ${prefix}/bin/kesto draw --locale C.UTF-8 --title T ${WORK}/table.csv OUTPUT out)
  if(NOT out STREQUAL golden)
    message(FATAL_ERROR "bin/kesto draw printed:\n${out}")
  endif()
  file(GLOB manpage ${prefix}/share/man/man1/kesto.1*)
  if(NOT manpage)
    message(FATAL_ERROR "the kesto manual page is not installed")
  endif()
  message(STATUS "bin/kesto: runs from the moved tree")
endif()

# One source per installed header, for the project to compile (and, with
# g++, to link all their inline functions against the shared library).
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/kesto ${prefix}/include/kesto/*.h)
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${WORK}/headers/${name}.cpp "#include \"${header}\"\n#include \"${header}\"\n")
endforeach()

# find_package(Kesto), both targets.
set(project ${SOURCE}/tests/consumer/project)
set(generate -G ${GENERATOR})
if(MAKE_PROGRAM)
  list(APPEND generate -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${WORK}/cmake-build ${generate}
  -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  -DCMAKE_PREFIX_PATH=${prefix} -DKESTO_CONSUMER_MAIN=${WORK}/main.cpp -DKESTO_CONSUMER_HEADERS=${WORK}/headers)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake-build -j 4)
check_host(find_package.shared ${WORK}/cmake-build/consumer_shared)
check_host(find_package.static ${WORK}/cmake-build/consumer_static)

# pkg-config, as a Makefile would call it.
set(pcdir ${libdir}/pkgconfig)
set(define_prefix "")
if(DEB)
  # On the system the packages are installed on, the flags name /usr itself.
  run(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG} --cflags kesto OUTPUT flags)
  string(STRIP "${flags}" flags)
  if(NOT flags STREQUAL "-I/usr/include/kesto -std=c++20")
    message(FATAL_ERROR "pkg-config --cflags kesto prints \"${flags}\" for the installed package")
  endif()
  set(define_prefix --define-variable=prefix=${prefix})
endif()
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
foreach(package kesto kesto-static)
  run(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG} ${define_prefix}
    --cflags --libs ${package} OUTPUT flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(COMMAND ${CXX} ${cxx_flags} -I${project} ${WORK}/main.cpp ${project}/check.cpp
    ${flags} ${linker_flags} -o ${WORK}/pkg-config-${package})
endforeach()
check_host(pkg-config.shared ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/pkg-config-kesto)
check_host(pkg-config.static ${WORK}/pkg-config-kesto-static)
