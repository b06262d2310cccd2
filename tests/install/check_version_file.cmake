# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Check an installed tarvelConfigVersion.cmake (VERSION_FILE) of version
# VERSION, built for pointers of POINTER_SIZE bytes: find_package accepts
# any version of the same major one up to VERSION, and refuses another
# major version, a newer version and a package for another pointer size.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" ok "${VERSION}")
if(NOT ok)
  message(FATAL_ERROR "VERSION ${VERSION} is not MAJOR.MINOR.PATCH")
endif()
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
math(EXPR next_major "${major} + 1")
math(EXPR next_minor "${minor} + 1")
if(POINTER_SIZE EQUAL 8)
  set(other_size 4)
else()
  set(other_size 8)
endif()

# ask(requested pointer_size compatible unsuitable): check what the file
# answers to a request for version `requested` from a build with pointers
# of `pointer_size` bytes.
function(ask requested size want_compatible want_unsuitable)
  set(PACKAGE_FIND_VERSION ${requested})
  string(REPLACE "." ";" parts "${requested}")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_FIND_VERSION_PATCH 0)
  set(PACKAGE_FIND_VERSION_COUNT 2)
  set(CMAKE_SIZEOF_VOID_P ${size})
  unset(PACKAGE_VERSION_COMPATIBLE)
  unset(PACKAGE_VERSION_UNSUITABLE)
  include("${VERSION_FILE}")
  # An unsuitable package names its pointer size after its version.
  if(NOT want_unsuitable AND NOT PACKAGE_VERSION STREQUAL VERSION)
    message(FATAL_ERROR "PACKAGE_VERSION is ${PACKAGE_VERSION}, want ${VERSION}")
  endif()
  # An unsuitable package is refused whatever its version says.
  set(answers UNSUITABLE)
  if(NOT want_unsuitable)
    list(APPEND answers COMPATIBLE)
  endif()
  foreach(answer IN LISTS answers)
    string(TOLOWER ${answer} name)
    if(PACKAGE_VERSION_${answer})
      set(got TRUE)
    else()
      set(got FALSE)
    endif()
    if(NOT got STREQUAL want_${name})
      message(FATAL_ERROR "asked for ${requested} with ${size}-byte pointers: "
                          "PACKAGE_VERSION_${answer} is ${got}, want ${want_${name}}")
    endif()
  endforeach()
endfunction()

ask(${major}.0 ${POINTER_SIZE} TRUE FALSE)
ask(${major}.${minor} ${POINTER_SIZE} TRUE FALSE)
ask(${major}.${next_minor} ${POINTER_SIZE} FALSE FALSE)
ask(${next_major}.0 ${POINTER_SIZE} FALSE FALSE)
ask(${major}.0 ${other_size} - TRUE)
