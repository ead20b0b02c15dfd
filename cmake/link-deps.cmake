# The link dependencies of an installed static library. In the build they
# are whatever the folders linked: absolute library paths (find_library),
# imported targets (find_package, pkg_check_modules) or plain names (dl,
# ole32). An installed tree must not carry the build machine's paths or
# targets that only the build knows, so
#   - kesto_split_link_deps() keeps them for the build alone and returns the
#     library files and names they stand for; the package config links them
#     again, finding each file by its name where the package is used
#     (KestoConfig.cmake);
#   - kesto_pkgconfig_libs() writes the same list as -l flags for a .pc file.

# The library files (and plain names) behind an imported target, in link order.
function(_kesto_flatten_target target out)
  set(result "")
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    message(WARNING "${target} is a target of this build: an installed static library cannot link it")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
    set(props IMPORTED_IMPLIB IMPORTED_LOCATION)
    foreach(config ${configs} RELEASE RELWITHDEBINFO NOCONFIG DEBUG)
      string(TOUPPER ${config} config)
      list(APPEND props IMPORTED_IMPLIB_${config} IMPORTED_LOCATION_${config})
    endforeach()
    foreach(prop ${props})
      get_target_property(location ${target} ${prop})
      if(location)
        list(APPEND result ${location})
        break()
      endif()
    endforeach()
  endif()
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  if(deps)
    foreach(dep ${deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(TARGET ${dep})
        _kesto_flatten_target(${dep} more)
        list(APPEND result ${more})
      elseif(NOT dep MATCHES "^\\$<")
        list(APPEND result ${dep})
      endif()
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Rewrites `target`'s link interface so that its dependencies count in the
# build only, and returns in `out` what they stand for, in link order:
# library files (absolute paths, which the package config finds again) and
# plain names. The target's property KESTO_LINK_DEPS keeps the same list for
# kesto_pkgconfig_libs().
function(kesto_split_link_deps target out)
  get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  set(interface "")
  set(all "")
  if(items)
    foreach(item ${items})
      # A static library's private dependencies are $<LINK_ONLY:...>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "^\\$<")
        list(APPEND interface "${item}")
      elseif(TARGET ${item})
        list(APPEND interface "$<BUILD_INTERFACE:${item}>")
        _kesto_flatten_target(${item} flat)
        list(APPEND all ${flat})
      else()
        list(APPEND interface "$<BUILD_INTERFACE:${item}>")
        list(APPEND all ${item})
      endif()
    endforeach()
  endif()
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${interface}")
  list(REMOVE_DUPLICATES all)
  set_property(TARGET ${target} PROPERTY KESTO_LINK_DEPS "${all}")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The -L/-l flags of `target`'s link dependencies (after
# kesto_split_link_deps). A folder the compiler searches anyway gets no -L.
function(kesto_pkgconfig_libs target out)
  get_target_property(deps ${target} KESTO_LINK_DEPS)
  set(flags "")
  if(deps)
    foreach(dep ${deps})
      if(IS_ABSOLUTE "${dep}")
        get_filename_component(dir "${dep}" DIRECTORY)
        get_filename_component(name "${dep}" NAME)
        string(REGEX REPLACE "^lib" "" name "${name}")
        string(REGEX REPLACE "\\.(so|a|dll\\.a|lib|dylib)(\\..*)?$" "" name "${name}")
        if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
          list(APPEND flags "-L${dir}")
        endif()
        list(APPEND flags "-l${name}")
      elseif(dep MATCHES "^-")
        list(APPEND flags "${dep}")
      else()
        list(APPEND flags "-l${dep}")
      endif()
    endforeach()
  endif()
  list(JOIN flags " " flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
