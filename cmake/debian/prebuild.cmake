# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# packages, before they are packed:
#   - each static library loses its debug sections, its .comment and .note
#     sections and its member time stamps, as Debian strips one (the
#     symbols a program links stay);
#   - each other ELF file (the shared library, the tool), already stripped,
#     loses its .comment and .note sections too;
#   - each .pc file names the package's prefix (/usr) itself instead of
#     finding it from its own folder: pkg-config does not tidy a path, and a
#     relative prefix would make `pkg-config --cflags kesto` print
#     -I/usr/lib/<architecture>/pkgconfig/../../../include/kesto.
# An installed tree (`cmake --install`) keeps its relative .pc files, so that
# it can be moved.
file(GLOB_RECURSE archives ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a)
foreach(archive ${archives})
  execute_process(COMMAND ${CPACK_KESTO_STRIP} --strip-debug --remove-section=.comment
      --remove-section=.note --enable-deterministic-archives ${archive}
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "${CPACK_KESTO_STRIP} failed on ${archive}")
  endif()
endforeach()

file(GLOB_RECURSE files ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(path ${files})
  if(IS_SYMLINK ${path} OR path MATCHES "\\.a$")
    continue()
  endif()
  file(READ ${path} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_KESTO_STRIP} --remove-section=.comment --remove-section=.note ${path}
      RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "${CPACK_KESTO_STRIP} failed on ${path}")
    endif()
  endif()
endforeach()

file(GLOB_RECURSE pcfiles ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.pc)
foreach(pcfile ${pcfiles})
  file(READ ${pcfile} text)
  string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text "${text}")
  file(WRITE ${pcfile} "${text}")
endforeach()
