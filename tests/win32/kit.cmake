# The Windows kit as a host gets it: packs the cross build with cpack (the
# zip of `make windows-package`), checks the zip's listing, unpacks it,
# builds the README host (host.cpp) with the command line that the kit's
# README.txt gives and with CMake through the kit's package (with a
# toolchain file of its own that names only the compilers, as a user writes
# one), checks that each host imports nothing but the kit's DLL and the
# system's, and runs both under Wine in a prefix of the kit's own, from a
# folder that holds only the host and the kit's DLL.
#   cmake -D BUILD_WIN=<cross build> -D SOURCE=<source tree> -D WORK=<scratch folder>
#         -D CXX=<mingw-w64 g++> -D OBJDUMP=<mingw-w64 objdump> -D WINE_RUN=<scripts/wine-run>
#         -P kit.cmake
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

# A fresh prefix of the kit's own (kept beside WORK for the next run):
# nothing on its path but Wine's own system folders.
set(prefix ${WORK}-wineprefix)

# Runs `host` (a host built from the kit) as a user of the kit would: its
# imports are the kit's DLL and system DLLs only (no compiler runtime), and
# it works from a folder of its own with the kit's DLL beside it.
function(run_host host how)
  run(COMMAND ${OBJDUMP} -p ${host} OUTPUT dump)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import ${imports})
    string(REGEX REPLACE "^DLL Name: *" "" name "${import}")
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kestorudezodoro18|kernel32|msvcrt|ole32|oleaut32|user32|advapi32|shell32|version)\\.dll$")
      message(FATAL_ERROR "host.exe, built ${how}, imports ${name}, which the kit does not hold")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${how}" id)
  set(alone ${WORK}/run-${id})
  file(MAKE_DIRECTORY ${alone})
  file(COPY ${host} ${kit}/bin/KestoRudezoDoro18.dll DESTINATION ${alone})
  run(COMMAND ${WINE_RUN} ${prefix} ${alone}/host.exe DIRECTORY ${alone} OUTPUT out)
  if(NOT out MATCHES "^ok")
    message(FATAL_ERROR "host.exe, built ${how}, printed: ${out}")
  endif()
  message(STATUS "host.exe, built ${how}: ok")
endfunction()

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
run_host(${kit}/host.exe "by the README's command line")

# And with CMake, through the kit's package, as README.txt says, with a
# toolchain file that names the system and the compilers and nothing else.
get_filename_component(bin ${CXX} DIRECTORY)
get_filename_component(cxx_name ${CXX} NAME)
string(REPLACE "g++" "gcc" cc_name "${cxx_name}")
file(WRITE ${WORK}/cmake-host/toolchain.cmake "set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${bin}/${cc_name})
set(CMAKE_CXX_COMPILER ${CXX})
")
file(WRITE ${WORK}/cmake-host/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(KestoWindowsHost LANGUAGES CXX)
find_package(Kesto 1 REQUIRED)
add_executable(host ${SOURCE}/tests/win32/host.cpp)
target_link_libraries(host PRIVATE kesto::kesto kesto::platform)
")
run(COMMAND ${CMAKE_COMMAND} -S ${WORK}/cmake-host -B ${WORK}/cmake-host/build
  -DCMAKE_TOOLCHAIN_FILE=${WORK}/cmake-host/toolchain.cmake -DKesto_DIR=${kit}/lib/cmake/Kesto)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake-host/build)
run_host(${WORK}/cmake-host/build/host.exe "with find_package(Kesto)")
