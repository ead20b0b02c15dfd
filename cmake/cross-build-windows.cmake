# Configures (once) and builds the Windows cross build:
#   cmake -D SOURCE=<tree> -D BUILD=<folder> -P cmake/cross-build-windows.cmake
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD}
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "configuring the Windows build failed")
  endif()
endif()
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j ${jobs} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the Windows programs failed")
endif()
