# What `cmake --install` puts under the prefix, and the files that let a
# host find it there:
#   include/kesto/        frame/kesto.h and the platform headers (platform/*.h,
#                         not platform/detail/)
#   LIBDIR/               the shared library (Linux) or DLL's import library
#                         (Windows), the static library a host links; LIBDIR
#                         is lib/, or lib/<architecture>/ on a multiarch
#                         system (cmake/install-dirs.cmake)
#   LIBDIR/cmake/Kesto/   KestoConfig.cmake: find_package(Kesto) gives
#                         kesto::kesto, and kesto::static (Linux) or
#                         kesto::platform (Windows; both link a host with
#                         -static there)
#   LIBDIR/pkgconfig/     kesto.pc and kesto-static.pc (Linux)
#   bin/                  the DLL (Windows; README.txt at the top says how a
#                         Windows host builds with the kit)
# Every path in the CMake package and the pkg-config files is relative to the
# file itself, so a moved or staged tree works as it stands.
#
# Each rule belongs to an install component, and each component becomes one
# Debian package (cmake/package.cmake):
#   runtime       the shared library under its soname
#   development   the headers, the unversioned link, the static library,
#                 the CMake package and the .pc files
#   tool          kesto and its manual page (cli/CMakeLists.txt)
#   cruntime      the C interface's shared library under its soname
#                 (capi/install.cmake)
#   python        the Python module kesto (python/install.cmake)
# A part that installs more names its own component and adds its package to
# the table in cmake/package.cmake.
set(KESTO_COMPONENT_RUNTIME runtime)
set(KESTO_COMPONENT_DEVELOPMENT development)
set(KESTO_COMPONENT_TOOL tool)
set(KESTO_COMPONENT_CRUNTIME cruntime)
set(KESTO_COMPONENT_PYTHON python)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/link-deps.cmake)

set(KESTO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kesto)

if(WIN32)
  set(kesto_installed_static kesto_platform_static)
  set_target_properties(kesto_platform_static PROPERTIES EXPORT_NAME platform)
else()
  set(kesto_installed_static kesto_static)
  set_target_properties(kesto_static PROPERTIES EXPORT_NAME static)
endif()
set_target_properties(KestoRudezoDoro18 PROPERTIES EXPORT_NAME kesto)
# A host compiles the public headers as C++20, as the library is built: under
# C++17 a comparison of two CStrings with != would compare their pointers.
foreach(target KestoRudezoDoro18 ${kesto_installed_static})
  target_compile_features(${target} INTERFACE cxx_std_20)
endforeach()

if(WIN32)
  # A Windows host links the compiler's runtime (libstdc++, libgcc,
  # winpthread) into itself, as the DLL has it and as the kit's command line
  # does with -static: otherwise the host needs the runtime's DLLs, which the
  # kit does not ship. The toolchain file of this build already links every
  # program so; the targets carry it for a host's plain toolchain file.
  foreach(target KestoRudezoDoro18 kesto_platform_static)
    target_link_options(${target} INTERFACE -static)
  endforeach()
endif()

# A static library's link dependencies are found again where the package
# is used: the build's absolute paths stay in the build tree.
set(KESTO_CONFIG_LINK_DEPS "")
foreach(target ${kesto_installed_static})
  kesto_split_link_deps(${target} deps)
  get_target_property(export_name ${target} EXPORT_NAME)
  if(deps)
    string(APPEND KESTO_CONFIG_LINK_DEPS "_kesto_link_deps(kesto::${export_name} \"${deps}\")\n")
  endif()
endforeach()

install(TARGETS KestoRudezoDoro18 ${kesto_installed_static} EXPORT KestoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT ${KESTO_COMPONENT_RUNTIME} NAMELINK_COMPONENT ${KESTO_COMPONENT_DEVELOPMENT}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${KESTO_COMPONENT_DEVELOPMENT}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KESTO_COMPONENT_RUNTIME})

# The headers a host includes: frame/kesto.h and the platform layer's
# interface (platform/*.h), with every header of the tree they include.
# What platform/detail/ holds is the library's own (its declarations are
# not exported from the shared library): a public header that includes one
# stops the configuration.
function(kesto_public_headers out)
  file(GLOB todo RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/*.h)
  set(todo frame/kesto.h ${todo})
  set(done "")
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST done)
      continue()
    endif()
    list(APPEND done ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" included "${line}")
      get_filename_component(dir ${header} DIRECTORY)
      if(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        set(found ${included})
      elseif(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/${included})
        set(found ${dir}/${included})
      else()
        message(FATAL_ERROR "${header} includes \"${included}\", which is not in the tree")
      endif()
      if(found MATCHES "(^|/)detail/")
        message(FATAL_ERROR "${header} includes \"${included}\", which is the library's own and not installed")
      endif()
      list(APPEND todo ${found})
    endforeach()
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()
kesto_public_headers(headers)
foreach(header ${headers})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kesto/${dir}
    COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})
endforeach()

install(EXPORT KestoTargets NAMESPACE kesto:: DESTINATION ${KESTO_INSTALL_CMAKEDIR}
  COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})
configure_package_config_file(cmake/KestoConfig.cmake.in ${PROJECT_BINARY_DIR}/KestoConfig.cmake
  INSTALL_DESTINATION ${KESTO_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestoConfig.cmake ${PROJECT_BINARY_DIR}/KestoConfigVersion.cmake
  DESTINATION ${KESTO_INSTALL_CMAKEDIR} COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})

if(NOT WIN32)
  # pkg-config: the prefix is where the .pc file lies, two (or, for a
  # multiarch libdir, three) folders up.
  set(pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE ${pcdir})
    set(KESTO_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  else()
    file(RELATIVE_PATH up /prefix/${pcdir} /prefix)
    string(REGEX REPLACE "/$" "" up "${up}")
    set(KESTO_PC_PREFIX "\${pcfiledir}/${up}")
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
      set(KESTO_PC_${dir} ${CMAKE_INSTALL_${dir}})
    else()
      set(KESTO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  get_target_property(KESTO_PC_STATIC_NAME kesto_static OUTPUT_NAME)
  if(NOT KESTO_PC_STATIC_NAME)
    set(KESTO_PC_STATIC_NAME kesto_static)
  endif()
  kesto_pkgconfig_libs(kesto_static KESTO_PC_STATIC_LIBS)
  set(KESTO_PC_STATIC_UNDEFINED "")
  foreach(symbol ${KESTO_STATIC_UNDEFINED})
    string(APPEND KESTO_PC_STATIC_UNDEFINED " -Wl,--undefined=${symbol}")
  endforeach()
  configure_file(cmake/kesto.pc.in ${PROJECT_BINARY_DIR}/kesto.pc @ONLY)
  configure_file(cmake/kesto-static.pc.in ${PROJECT_BINARY_DIR}/kesto-static.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/kesto.pc ${PROJECT_BINARY_DIR}/kesto-static.pc DESTINATION ${pcdir}
    COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})
endif()

# The C interface and the Python module over it.
include(${PROJECT_SOURCE_DIR}/capi/install.cmake)
if(NOT WIN32)
  include(${PROJECT_SOURCE_DIR}/python/install.cmake)
endif()

if(WIN32)
  # The Windows kit's own text: what it holds and how a host builds with it.
  configure_file(cmake/windows-kit.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})
endif()

# Packaging belongs to the top-level project: a build that adds this one as a
# subfolder packs itself.
if(KESTO_MASTER_PROJECT)
  include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
endif()
