# The C interface's part of the installed tree (included by
# cmake/install.cmake, whose variables it uses):
#   include/kesto/capi/kesto_c.h    the header
#   lib/                            the library (Windows: bin/ the DLL,
#                                   lib/ its import library)
#   lib/pkgconfig/kesto-c.pc        pkg-config (Linux), for C hosts: no C++
#                                   flags
# and kesto::c in the CMake package.
set_target_properties(KestoRudezoDoro18C PROPERTIES EXPORT_NAME c)
install(TARGETS KestoRudezoDoro18C EXPORT KestoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/capi/kesto_c.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kesto/capi)
if(NOT WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/capi/kesto-c.pc.in ${PROJECT_BINARY_DIR}/kesto-c.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/kesto-c.pc DESTINATION ${pcdir})
endif()
