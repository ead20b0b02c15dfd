# Writes the kesto manual page from the tool's own help:
#   cmake -D KESTO=<tool> -D HELP2MAN=<help2man> -D OUTPUT=<kesto.1[.gz]> [-D GZIP=<gzip>] -P manpage.cmake
# help2man turns `kesto --help` and `kesto --version` into the page; each
# subcommand's --help joins it as a section of its own.
execute_process(COMMAND ${KESTO} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "${KESTO} --help failed")
endif()
string(REGEX MATCH "\nSubcommands:\n(.*)" _ "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" names "${CMAKE_MATCH_1}")

get_filename_component(dir ${OUTPUT} DIRECTORY)
set(include ${dir}/kesto.h2m)
set(text "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${KESTO} ${name} --help OUTPUT_VARIABLE sub RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "${KESTO} ${name} --help failed")
  endif()
  # roff: a backslash is \e, and a line must not start with a control character.
  string(REPLACE "\\" "\\e" sub "${sub}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" sub "${sub}")
  string(APPEND text ".SS \"kesto ${name}\"\n.nf\n${sub}.fi\n")
endforeach()
file(WRITE ${include} "${text}")

string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --include=${include}
    "--name=export a table as framed text, a text file, an HTML report or a workbook"
    --output=${page} ${KESTO}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "help2man failed")
endif()
if(NOT page STREQUAL OUTPUT)
  file(REMOVE ${OUTPUT})
  execute_process(COMMAND ${GZIP} -9 -n -f ${page} RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "gzip failed")
  endif()
endif()
