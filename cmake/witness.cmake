# Tests that need an independent witness outside the build (Chromium,
# LibreOffice, Wine, lintian, ...). Away from CI a missing witness skips the
# test; where the environment variable CI is set when the tests run, it fails
# it. (GoogleTest tests do the same with tests/witness.h.)
#
#   kesto_witness_test(NAME name WITNESS "what" COMMAND command args...)
#     A test whose command exits 77 when its witness is missing.
#   kesto_missing_witness(NAME name WITNESS "what" [HINT "how to get it"])
#     Stands for the tests that could not be added because CMake did not
#     find their witness.
set(KESTO_WITNESS_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/witness-run)

function(kesto_witness_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WITNESS" "COMMAND")
  add_test(NAME ${arg_NAME} COMMAND ${KESTO_WITNESS_RUN} ${arg_WITNESS} ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

function(kesto_missing_witness)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WITNESS;HINT" "")
  set(message "${arg_WITNESS} is missing")
  if(arg_HINT)
    string(APPEND message ": ${arg_HINT}")
  endif()
  kesto_witness_test(NAME ${arg_NAME} WITNESS ${arg_WITNESS}
    COMMAND sh -c "echo '${message}'; exit 77")
endfunction()
