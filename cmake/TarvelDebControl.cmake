# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Run by cpack after it has written the Debian packages (a post-build
# script): rewrite each package's control data where CPack cannot say what
# the package needs, and build it again with dpkg-deb so that two builds of
# the same source give the same bytes.
#
#  - Multi-Arch, from CPACK_TARVEL_MULTIARCH_<package> (CPack has no field
#    for it); a package without a value is an error, not a package without
#    the field.
#  - ldconfig through a dpkg trigger (activate-noawait ldconfig) in the
#    package with a shlibs file, in place of the postinst and postrm that
#    CPack writes for every package with a shared library, which only call
#    ldconfig.
#  - md5sums in file name order.
#  - Rebuilt with owner and group root, file times clamped to
#    CPACK_TARVEL_SOURCE_DATE_EPOCH (the changelog's date) and the ar
#    member times set to it, xz-compressed by one thread (the output of
#    several threads depends on their number).
find_program(TARVEL_DPKG_DEB dpkg-deb REQUIRED)

# Remove SCRIPT from STAGE/DEBIAN when it does nothing but call ldconfig.
function(tarvel_drop_ldconfig_script stage script)
  set(path "${stage}/DEBIAN/${script}")
  if(NOT EXISTS "${path}")
    return()
  endif()
  file(READ "${path}" text)
  string(REGEX REPLACE "#![^\n]*\n|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${text}")
  if(NOT rest STREQUAL "")
    message(FATAL_ERROR "${script} of ${stage} does more than call ldconfig:\n${text}")
  endif()
  file(REMOVE "${path}")
endfunction()

# Write STAGE/DEBIAN/md5sums for every file under STAGE but DEBIAN, sorted.
function(tarvel_write_md5sums stage)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${stage}/${file}")
      file(MD5 "${stage}/${file}" sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${stage}/DEBIAN/md5sums" "${sums}")
endfunction()

# Rewrite the control data of DEB and build it again in place.
function(tarvel_rewrite_deb deb)
  set(stage "${deb}.stage")
  file(REMOVE_RECURSE "${stage}")
  execute_process(COMMAND ${TARVEL_DPKG_DEB} --raw-extract "${deb}" "${stage}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${deb} failed")
  endif()

  file(READ "${stage}/DEBIAN/control" control)
  if(NOT control MATCHES "(^|\n)Package: ([^\n]+)")
    message(FATAL_ERROR "${deb}: no Package field")
  endif()
  set(package "${CMAKE_MATCH_2}")
  set(multiarch "${CPACK_TARVEL_MULTIARCH_${package}}")
  if(NOT multiarch MATCHES "^(same|foreign|allowed)$")
    message(FATAL_ERROR "${package}: no Multi-Arch value (CPACK_TARVEL_MULTIARCH_${package})")
  endif()
  if(control MATCHES "\nMulti-Arch:")
    message(FATAL_ERROR "${package}: CPack wrote a Multi-Arch field already")
  endif()
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+)" "\\1\\2\nMulti-Arch: ${multiarch}" control "${control}")
  if(NOT control MATCHES "\nMulti-Arch: ${multiarch}\n")
    message(FATAL_ERROR "${package}: no Architecture field to put Multi-Arch after")
  endif()
  file(WRITE "${stage}/DEBIAN/control" "${control}")

  tarvel_drop_ldconfig_script("${stage}" postinst)
  tarvel_drop_ldconfig_script("${stage}" postrm)
  if(EXISTS "${stage}/DEBIAN/shlibs")
    file(WRITE "${stage}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  endif()
  tarvel_write_md5sums("${stage}")
  file(GLOB control_files "${stage}/DEBIAN/*")
  file(CHMOD ${control_files} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # dpkg-deb made the top directory and DEBIAN under the umask.
  file(CHMOD "${stage}" "${stage}/DEBIAN" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CPACK_TARVEL_SOURCE_DATE_EPOCH}
            ${TARVEL_DPKG_DEB} --root-owner-group -Zxz --threads-max=1 --build "${stage}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${deb} failed")
  endif()
  file(REMOVE_RECURSE "${stage}")
endfunction()

if(NOT CPACK_TARVEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "CPACK_TARVEL_SOURCE_DATE_EPOCH is not a time: '${CPACK_TARVEL_SOURCE_DATE_EPOCH}'")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(deb MATCHES "\\.deb$")
    tarvel_rewrite_deb("${deb}")
  endif()
endforeach()
