# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Read by cpack: the Depends fields of the Debian packages.  The libc6
# version each package needs is the newest GLIBC_ symbol version that its
# ELF file refers to, which is what dpkg-shlibdeps derives from libc6's
# symbols file (the cross C library has none, so it cannot be asked for a
# cross build).
include("${CPACK_TARVEL_FILES_LIST}")

function(tarvel_libc_depends file out)
  execute_process(COMMAND "${TARVEL_DEPENDS_READELF}" --version-info --wide "${file}"
                  OUTPUT_VARIABLE info RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARVEL_DEPENDS_READELF} failed on ${file}")
  endif()
  string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)*" nodes "${info}")
  set(newest "")
  foreach(node IN LISTS nodes)
    string(REPLACE "GLIBC_" "" version "${node}")
    if(NOT newest OR version VERSION_GREATER newest)
      set(newest "${version}")
    endif()
  endforeach()
  if(NOT newest)
    message(FATAL_ERROR "${file} refers to no GLIBC_ symbol version")
  endif()
  set(${out} "libc6 (>= ${newest})" PARENT_SCOPE)
endfunction()

tarvel_libc_depends("${TARVEL_DEPENDS_LIBRARY}" library_libc)
tarvel_libc_depends("${TARVEL_DEPENDS_TOOL}" tool_libc)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${library_libc}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${tool_libc}, libtarvel1 (>= ${CPACK_TARVEL_DEB_VERSION})")
