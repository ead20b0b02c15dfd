# CPack: `cpack` in the build folder packs what `cmake --install` installs.
#   Linux:   Debian packages (make package), installed under /usr, one per
#            install component (the table below); their dependencies on the
#            runtime packages of what they link come from dpkg-shlibdeps.
#   Windows: a zip of the kit a Windows host builds with (make windows-package).
set(CPACK_PACKAGE_NAME kestorudezodoro18)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KestoRudezoDoro18")
set(CPACK_PACKAGE_CONTACT "KestoRudezoDoro18 maintainers <maintainers@kesto.invalid>")
# The packages carry stripped binaries.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE kestorudezodoro18)
# The Debian revision of this version's packaging: cmake/debian/changelog
# names the same.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library, for the tool's dependency on it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# A component's CPACK_COMPONENT_<C>_DEPENDS become exact dependencies
# between the packages.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(KESTO_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
find_program(KESTO_GZIP gzip REQUIRED)

# The files every package carries in /usr/share/doc/<package>/, as Debian
# asks: the copyright file (machine-readable, the licence in LICENSE) and
# the Debian changelog, with the project's own changelog beside it. They are
# made once here and installed by each package's component alone, not into
# an installed tree.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the permission text")
endif()
set(KESTO_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" text)
# In the copyright file a licence's lines are indented, and a blank one is " .".
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
set(KESTO_LICENSE_TEXT " ${text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${KESTO_DEBIAN_DIR}/copyright @ONLY)
set(kesto_debian_docs ${KESTO_DEBIAN_DIR}/copyright)
function(kesto_debian_gzip from to)
  add_custom_command(OUTPUT ${KESTO_DEBIAN_DIR}/${to}
    COMMAND ${CMAKE_COMMAND} -D INPUT=${from} -D OUTPUT=${KESTO_DEBIAN_DIR}/${to}
      -D GZIP=${KESTO_GZIP} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gzip.cmake
    DEPENDS ${from} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gzip.cmake
    VERBATIM)
  set(kesto_debian_docs ${kesto_debian_docs} ${KESTO_DEBIAN_DIR}/${to} PARENT_SCOPE)
endfunction()
kesto_debian_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog changelog.Debian.gz)
kesto_debian_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog.gz)
add_custom_target(kesto_debian_docs ALL DEPENDS ${kesto_debian_docs})

# One Debian package per install component:
#   kesto_debian_package(COMPONENT <component> NAME <package> SECTION <section>
#     SUMMARY <one line> DESCRIPTION <paragraphs, "." between them>
#     [DEPENDS <components>...] [RECOMMENDS <packages>] [CONTROL_EXTRA <files>...])
# (Each package's summary is its own: CPACK_PACKAGE_DESCRIPTION_SUMMARY stays
# unset, or CPack would put it before every description.)
function(kesto_debian_package)
  cmake_parse_arguments(arg "" "COMPONENT;NAME;SECTION;SUMMARY;DESCRIPTION;RECOMMENDS"
    "DEPENDS;CONTROL_EXTRA" ${ARGN})
  string(TOUPPER ${arg_COMPONENT} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${arg_NAME} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${arg_SUMMARY}\n${arg_DESCRIPTION}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${c}_DEPENDS ${arg_DEPENDS} PARENT_SCOPE)
  if(arg_RECOMMENDS)
    set(CPACK_DEBIAN_${c}_PACKAGE_RECOMMENDS "${arg_RECOMMENDS}" PARENT_SCOPE)
  endif()
  if(arg_CONTROL_EXTRA)
    set(CPACK_DEBIAN_${c}_PACKAGE_CONTROL_EXTRA ${arg_CONTROL_EXTRA} PARENT_SCOPE)
  endif()
  install(FILES ${kesto_debian_docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${arg_NAME}
    COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
  set(components ${CPACK_COMPONENTS_ALL} ${arg_COMPONENT})
  set(CPACK_COMPONENTS_ALL ${components} PARENT_SCOPE)
endfunction()

# A host that links the static library needs the development files of
# what it links: the Debian packages that hold them, when dpkg knows.
set(recommends "")
foreach(target ${kesto_installed_static})
  get_target_property(deps ${target} KESTO_LINK_DEPS)
  foreach(dep ${deps})
    if(IS_ABSOLUTE "${dep}")
      execute_process(COMMAND dpkg-query -S ${dep} OUTPUT_VARIABLE owner
        RESULT_VARIABLE result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(result EQUAL 0 AND owner MATCHES "^([^:,]+)[:,]")
        list(APPEND recommends ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES recommends)
list(JOIN recommends ", " static_recommends)

# The shared library under its soname: the linker cache is refreshed by
# dpkg's ldconfig trigger (no maintainer scripts, so that `dpkg -r` leaves
# nothing to purge).
file(WRITE ${KESTO_DEBIAN_DIR}/triggers "activate-noawait ldconfig\n")

set(CPACK_COMPONENTS_ALL "")
set(about [[
KestoRudezoDoro18 is a small table export library: a host hands it field
captions and values as UTF-16 string arrays, and it renders them as framed
text lines, writes them to a text file, writes an HTML report with its
images, or fills and saves a workbook.]])
kesto_debian_package(COMPONENT ${KESTO_COMPONENT_RUNTIME} NAME libkestorudezodoro18-2 SECTION libs
  CONTROL_EXTRA ${KESTO_DEBIAN_DIR}/triggers
  SUMMARY "table export library: framed text, text files, HTML reports and workbooks"
  DESCRIPTION "${about}\n.\nThis package holds the shared library.")
kesto_debian_package(COMPONENT ${KESTO_COMPONENT_CRUNTIME} NAME libkestorudezodoro18c1 SECTION libs
  DEPENDS ${KESTO_COMPONENT_RUNTIME} CONTROL_EXTRA ${KESTO_DEBIAN_DIR}/triggers
  SUMMARY "table export library: C interface"
  DESCRIPTION "${about}\n.\nThis package holds the shared library of the C interface, which takes
UTF-8 tables and serves hosts in any language.")
kesto_debian_package(COMPONENT ${KESTO_COMPONENT_DEVELOPMENT} NAME libkestorudezodoro18-dev SECTION libdevel
  DEPENDS ${KESTO_COMPONENT_RUNTIME} ${KESTO_COMPONENT_CRUNTIME} RECOMMENDS "${static_recommends}"
  SUMMARY "table export library: development files"
  DESCRIPTION "${about}\n.\nThis package holds the headers, the static library, the CMake package
(find_package(Kesto)) and the pkg-config files (kesto, kesto-static, kesto-c).")
kesto_debian_package(COMPONENT ${KESTO_COMPONENT_PYTHON} NAME python3-kesto SECTION python
  DEPENDS ${KESTO_COMPONENT_CRUNTIME}
  SUMMARY "table export library: Python module"
  DESCRIPTION "${about}\n.\nThis package holds the Python module kesto, over the C interface.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS python3)
# With its extension kesto._cells the module is of this machine's
# architecture (its libc dependency comes from dpkg-shlibdeps); an
# interpreter of another version than the extension's takes the module's
# ctypes path.
if(NOT TARGET kesto_cells)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
endif()
if(TARGET kesto)
  # The tool has the library linked in (cli/CMakeLists.txt): it depends on
  # no package of the project's.
  kesto_debian_package(COMPONENT ${KESTO_COMPONENT_TOOL} NAME kesto SECTION utils
    SUMMARY "export a CSV table as framed text, an HTML report or a workbook"
    DESCRIPTION "${about}\n.\nThis package holds the command-line tool kesto, which exports a CSV file
through the library, and its manual page.")
endif()

# Every install rule belongs to a component that has a package: a rule
# without one would be left out of every package without a word. (The test
# package.dpkg finds such files too: each file `cmake --install` installs
# must be in a package.)
get_cmake_property(kesto_components COMPONENTS)
foreach(component ${kesto_components})
  if(NOT component IN_LIST CPACK_COMPONENTS_ALL)
    message(WARNING "install component \"${component}\" has no Debian package: add a"
      " kesto_debian_package() call for it in cmake/package.cmake (an install() rule"
      " without COMPONENT is in \"Unspecified\")")
  endif()
endforeach()

# Before packing: the static library without its debug sections, as Debian
# ships it, and .pc files that name /usr itself (see debian/prebuild.cmake).
# After: CPack's own ldconfig maintainer scripts taken out again, the
# trigger above doing their work (debian/postbuild.cmake).
set(CPACK_KESTO_STRIP ${CMAKE_STRIP})
set(CPACK_KESTO_DPKG_DEB dpkg-deb)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/prebuild.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/postbuild.cmake)
include(CPack)
