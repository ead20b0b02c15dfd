# CPack: `cpack` in the build folder packs what `cmake --install` installs.
#   Linux:   a Debian package (make package), installed under /usr; its
#            dependencies on the runtime packages of what it links come from
#            dpkg-shlibdeps.
#   Windows: a zip of the kit a Windows host builds with (make windows-package).
set(CPACK_PACKAGE_NAME kestorudezodoro18)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KestoRudezoDoro18")
set(CPACK_PACKAGE_CONTACT "KestoRudezoDoro18 maintainers <maintainers@kesto.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "table export library: framed text, text files, HTML reports and workbooks")
set(CPACK_PACKAGE_DESCRIPTION [[
A small table export library: a host hands it field captions and values
as UTF-16 string arrays, and it renders them as framed text lines, writes
them to a text file, writes an HTML report with its images, or fills and
saves a workbook. The package holds the shared and the static library,
their headers, the CMake package (find_package(Kesto)) and pkg-config
files (kesto, kesto-static), and the command-line tool kesto with its
manual page.]])
# The packages carry stripped binaries.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The package's own library, for the tool's dependency on it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The shared library in /usr/lib: the linker cache is refreshed by trigger.
  file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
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
  list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
endif()
include(CPack)
