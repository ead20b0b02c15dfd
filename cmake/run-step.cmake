# run(COMMAND ... [DIRECTORY dir] [OUTPUT var]): for the test scripts run
# with `cmake -P`. Runs one command (in WORK unless DIRECTORY is given) and
# stops the script with the command, its status and its output when it
# fails; OUTPUT receives its standard output.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DIRECTORY;OUTPUT" "COMMAND")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${WORK})
  endif()
  execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${arg_DIRECTORY}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN arg_COMMAND " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}${err}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()
