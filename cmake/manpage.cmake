# Compresses the hand-written kesto manual page for installing:
#   cmake -D INPUT=<kesto.1> -D OUTPUT=<kesto.1.gz> -D GZIP=<gzip> -P manpage.cmake
# gzip -9 -n keeps no name or time stamp in the file, so that two builds of
# the same page give the same bytes (Debian asks for this of manual pages).
get_filename_component(dir ${OUTPUT} DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
file(MAKE_DIRECTORY ${dir})
configure_file(${INPUT} ${page} COPYONLY)
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${GZIP} -9 -n -f ${page} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
