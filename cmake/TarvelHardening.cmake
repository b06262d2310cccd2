# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Hardening of what is built here, included before the targets are defined.
#
#  - Every build type links with full RELRO (-z relro -z now): the library's
#    relocations are all done at load time and the GOT is then read-only.
#  - With TARVEL_DPKG_BUILDFLAGS (off unless asked for: the presets turn it
#    on), Release builds compile and link with the flags dpkg-buildflags
#    gives for the target architecture with all hardening features on:
#    stack protector, _FORTIFY_SOURCE, format-security, -z relro -z now.
#    Its -ffile-prefix-map names the directory dpkg-buildflags ran in; it
#    is replaced by maps of the source and build directories, so that no
#    build path reaches the objects.  A plain configure takes nothing from
#    the build machine: the caller's flags hold.
add_link_options(-Wl,-z,relro -Wl,-z,now)

option(TARVEL_DPKG_BUILDFLAGS "Release builds: add the hardening flags of the build machine's dpkg-buildflags" OFF)
if(NOT TARVEL_DPKG_BUILDFLAGS)
  return()
endif()
find_program(TARVEL_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
find_program(TARVEL_DPKG_ARCHITECTURE dpkg-architecture)

# The Debian architecture the build is for: the host's, or the cross
# compiler's when cross building.
set(tarvel_buildflags_env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND TARVEL_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${TARVEL_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE tarvel_host_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(tarvel_host_arch)
    list(APPEND tarvel_buildflags_env DEB_HOST_ARCH=${tarvel_host_arch})
  endif()
endif()

# tarvel_dpkg_buildflags(NAME OUT): dpkg-buildflags --get NAME as a list,
# without its -ffile-prefix-map.
function(tarvel_dpkg_buildflags name out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${tarvel_buildflags_env}
                          ${TARVEL_DPKG_BUILDFLAGS_PROGRAM} --get ${name}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-ffile-prefix-map=")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

tarvel_dpkg_buildflags(CPPFLAGS tarvel_cppflags)
tarvel_dpkg_buildflags(CFLAGS tarvel_cflags)
tarvel_dpkg_buildflags(CXXFLAGS tarvel_cxxflags)
tarvel_dpkg_buildflags(LDFLAGS tarvel_ldflags)
set(tarvel_prefix_maps
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
add_compile_options(
  "$<$<CONFIG:Release>:${tarvel_cppflags};${tarvel_prefix_maps}>"
  "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C>>:${tarvel_cflags}>"
  "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:${tarvel_cxxflags}>")
add_link_options("$<$<CONFIG:Release>:${tarvel_ldflags}>")
