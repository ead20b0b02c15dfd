# Configures (once) and builds the Windows cross build:
#   cmake -D SOURCE=<tree> -D BUILD=<folder> [-D JOBS=<n>] -P cmake/cross-build-windows.cmake
# JOBS is the number of parallel jobs; without it `cmake --build` takes the
# environment's CMAKE_BUILD_PARALLEL_LEVEL (make test sets it to its own -j),
# else the build tool's default. Where CI is set, warnings are errors.
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  set(options)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
    list(APPEND options -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD}
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo ${options}
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "configuring the Windows build failed")
  endif()
endif()
set(parallel)
if(JOBS)
  set(parallel -j ${JOBS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} ${parallel} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the Windows programs failed")
endif()
