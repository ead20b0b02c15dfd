# The C interface's part of the installed tree (included by
# cmake/install.cmake, whose variables it uses):
#   include/kesto/capi/kesto_c.h    the header
#   lib/                            the library (Windows: bin/ the DLL,
#                                   lib/ its import library)
#   lib/pkgconfig/kesto-c.pc        pkg-config (Linux), for C hosts: no C++
#                                   flags
# and kesto::c in the CMake package. The library goes in a runtime component
# of its own (a package of its own, one soname each), the rest with the
# development files, under the install components cmake/install.cmake names
# (cruntime and development where it names none).
foreach(part CRUNTIME DEVELOPMENT)
  if(NOT KESTO_COMPONENT_${part})
    string(TOLOWER ${part} KESTO_COMPONENT_${part})
  endif()
endforeach()
set_target_properties(KestoRudezoDoro18C PROPERTIES EXPORT_NAME c)
install(TARGETS KestoRudezoDoro18C EXPORT KestoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT ${KESTO_COMPONENT_CRUNTIME} NAMELINK_COMPONENT ${KESTO_COMPONENT_DEVELOPMENT}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${KESTO_COMPONENT_DEVELOPMENT}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KESTO_COMPONENT_CRUNTIME})
install(FILES ${PROJECT_SOURCE_DIR}/capi/kesto_c.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kesto/capi
  COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})
if(NOT WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/capi/kesto-c.pc.in ${PROJECT_BINARY_DIR}/kesto-c.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/kesto-c.pc DESTINATION ${pcdir} COMPONENT ${KESTO_COMPONENT_DEVELOPMENT})
endif()
