# The Windows kit as a host gets it: packs the cross build with cpack (the
# zip of `make windows-package`), checks the zip's listing, unpacks it,
# builds the README host (host.cpp) with the command line that the kit's
# README.txt gives and with CMake through the kit's package, and runs both
# under Wine beside the kit's DLL.
#   cmake -D BUILD_WIN=<cross build> -D SOURCE=<source tree> -D WORK=<scratch folder>
#         -D CXX=<mingw-w64 g++> -D WINE_RUN=<scripts/wine-run> -P kit.cmake
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/run-step.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_WIN}/CPackConfig.cmake -G ZIP -B ${WORK}/cpack)
file(GLOB zip ${WORK}/cpack/*.zip)
list(LENGTH zip count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} zip files: ${zip}")
endif()

# The listing: one top folder named after the zip, the files a host needs,
# and no test program.
get_filename_component(top ${zip} NAME_WE)
string(REGEX REPLACE "\\.zip$" "" top "${zip}")
get_filename_component(top ${top} NAME)
run(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT listing)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
message(STATUS "${top}.zip:")
foreach(entry ${listing})
  message(STATUS "  ${entry}")
  if(NOT entry MATCHES "^${top}/")
    message(FATAL_ERROR "${entry} is outside the zip's folder ${top}/")
  endif()
  if(entry MATCHES "\\.exe$|gtest|recording_server")
    message(FATAL_ERROR "the kit holds a test program: ${entry}")
  endif()
endforeach()
foreach(file README.txt bin/KestoRudezoDoro18.dll lib/libKestoRudezoDoro18.dll.a
             lib/libkesto_platform_static.a include/kesto/frame/kesto.h include/kesto/platform/cstringarray.h
             lib/cmake/Kesto/KestoConfig.cmake lib/cmake/Kesto/KestoConfigVersion.cmake)
  if(NOT "${top}/${file}" IN_LIST listing)
    message(FATAL_ERROR "the kit lacks ${file}")
  endif()
endforeach()

# Unpacked, the kit builds a host by its README's command line.
run(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} DIRECTORY ${WORK})
set(kit ${WORK}/${top})
file(STRINGS ${kit}/README.txt command REGEX "^ +x86_64-w64-mingw32-g\\+\\+-posix .* -o host\\.exe$")
if(NOT command)
  message(FATAL_ERROR "README.txt gives no command line that builds host.exe")
endif()
separate_arguments(command UNIX_COMMAND "${command}")
list(POP_FRONT command)
file(COPY ${SOURCE}/tests/win32/host.cpp DESTINATION ${kit})
run(COMMAND ${CXX} ${command} DIRECTORY ${kit})
file(COPY ${kit}/bin/KestoRudezoDoro18.dll DESTINATION ${kit})
run(COMMAND ${WINE_RUN} ${BUILD_WIN}/wineprefix ${kit}/host.exe DIRECTORY ${kit} OUTPUT out)
if(NOT out MATCHES "^ok")
  message(FATAL_ERROR "host.exe, built from the kit, printed: ${out}")
endif()
message(STATUS "host.exe, built from the kit by its README.txt: ok")

# And with CMake, through the kit's package, as README.txt says.
file(WRITE ${WORK}/cmake-host/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(KestoWindowsHost LANGUAGES CXX)
find_package(Kesto 1 REQUIRED)
add_executable(host ${SOURCE}/tests/win32/host.cpp)
target_link_libraries(host PRIVATE kesto::kesto kesto::platform)
")
run(COMMAND ${CMAKE_COMMAND} -S ${WORK}/cmake-host -B ${WORK}/cmake-host/build
  -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake -DKesto_DIR=${kit}/lib/cmake/Kesto)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake-host/build)
file(COPY ${kit}/bin/KestoRudezoDoro18.dll DESTINATION ${WORK}/cmake-host/build)
run(COMMAND ${WINE_RUN} ${BUILD_WIN}/wineprefix ${WORK}/cmake-host/build/host.exe OUTPUT out)
if(NOT out MATCHES "^ok")
  message(FATAL_ERROR "host.exe, built with find_package(Kesto) from the kit, printed: ${out}")
endif()
message(STATUS "host.exe, built with find_package(Kesto) from the kit: ok")
