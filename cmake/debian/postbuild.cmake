# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on each Debian package it made.
# CPack gives a package with a shared library under /usr/lib a postinst and
# a postrm that call ldconfig. A postrm keeps a removed package on dpkg's
# books ("rc", waiting for a purge) although nothing of it is left; the
# package's ldconfig trigger does the same work without scripts. So the two
# scripts come out again, when they are CPack's ldconfig calls and nothing
# else, and the package is built anew from the same files.
foreach(deb ${CPACK_PACKAGE_FILES})
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${CPACK_KESTO_DPKG_DEB} --raw-extract ${deb} ${tree} RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
  set(changed FALSE)
  foreach(pair "postinst|configure" "postrm|remove")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 script)
    list(GET pair 1 action)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(READ ${path} text)
      string(REGEX REPLACE "[ \t\n]+" " " words "${text}")
      if(NOT words STREQUAL "#!/bin/sh set -e if [ \"$1\" = \"${action}\" ]; then ldconfig fi ")
        message(FATAL_ERROR "${deb}: its ${script} is not CPack's ldconfig call:\n${text}")
      endif()
      file(REMOVE ${path})
      set(changed TRUE)
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND ${CPACK_KESTO_DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb}
      OUTPUT_QUIET RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "dpkg-deb cannot pack ${deb} again")
    endif()
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
