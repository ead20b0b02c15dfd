# The Python module `kesto` (python/kesto/), installed where Debian's python3
# finds it when the prefix is /usr (lib/python3/dist-packages/kesto). It
# loads the C interface's library relative to its own folder, so a moved or
# staged tree works; a prefix other than /usr puts
# PREFIX/lib/python3/dist-packages on PYTHONPATH. It is an install component
# of its own (python), for a Debian package of its own that depends on
# python3 and on the runtime library.
if(NOT KESTO_COMPONENT_PYTHON)
  set(KESTO_COMPONENT_PYTHON python)
endif()
set(KESTO_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python module goes, relative to the prefix")
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${KESTO_PYTHON_DIR})
  set(KESTO_PY_LIBRARY_DIR ${CMAKE_INSTALL_FULL_LIBDIR})
else()
  file(RELATIVE_PATH KESTO_PY_LIBRARY_DIR /prefix/${KESTO_PYTHON_DIR}/kesto /prefix/${CMAKE_INSTALL_LIBDIR})
endif()
configure_file(${PROJECT_SOURCE_DIR}/python/_location.py.in ${PROJECT_BINARY_DIR}/python/_location.py @ONLY)
# py.typed: the module's functions carry their types, for type checkers.
# The extension kesto._cells goes beside them where it was built
# (python/CMakeLists.txt): it makes the Debian package one of the
# machine's architecture (cmake/package.cmake).
install(FILES ${PROJECT_SOURCE_DIR}/python/kesto/__init__.py ${PROJECT_SOURCE_DIR}/python/kesto/py.typed
  ${PROJECT_BINARY_DIR}/python/_location.py
  DESTINATION ${KESTO_PYTHON_DIR}/kesto COMPONENT ${KESTO_COMPONENT_PYTHON})
if(TARGET kesto_cells)
  install(TARGETS kesto_cells LIBRARY DESTINATION ${KESTO_PYTHON_DIR}/kesto COMPONENT ${KESTO_COMPONENT_PYTHON})
endif()
