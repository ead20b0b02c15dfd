# Compresses a file for installing, as Debian wants manual pages and
# changelogs:
#   cmake -D INPUT=<file> -D OUTPUT=<file.gz> -D GZIP=<gzip> -P gzip.cmake
# gzip -9 -n keeps no name or time stamp in the file, so that two builds of
# the same text give the same bytes.
get_filename_component(dir ${OUTPUT} DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(MAKE_DIRECTORY ${dir})
configure_file(${INPUT} ${plain} COPYONLY)
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${GZIP} -9 -n -f ${plain} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
