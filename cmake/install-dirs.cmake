# Where `cmake --install` puts things under the prefix. On a system with a
# multiarch layout (Debian: CMAKE_LIBRARY_ARCHITECTURE is x86_64-linux-gnu)
# the libraries, the CMake package and the pkg-config files go into
# lib/<architecture>/ under every prefix, not only /usr: the Debian package
# and an installed tree then have the same layout, and a /usr/local install
# lands in folders that the linker and pkg-config already search. Set
# CMAKE_INSTALL_LIBDIR to choose another.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
