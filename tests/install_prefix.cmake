# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Install the build tree BUILD into the fresh prefix PREFIX (its library
# directory LIBDIR and documentation directory DOCDIR as GNUInstallDirs
# gives them), check what it holds, build the
# example host SOURCE against it with the C compiler CC (a list: compiler
# and its mandatory options) and the installed pkg-config file, and run it
# (under EMULATOR when set) on CONF with the library found through
# LD_LIBRARY_PATH: it must print "port 80", as the README shows.
file(REMOVE_RECURSE ${PREFIX})
if(IS_ABSOLUTE "${LIBDIR}")
  set(libdir "${LIBDIR}")
else()
  set(libdir "${PREFIX}/${LIBDIR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed")
endif()
# A plain install holds what any system ships, and nothing of Debian's own
# packaging (copyright files of its format, its changelogs, lintian
# overrides): the licence text is in the documentation directory DOCDIR.
if(NOT EXISTS ${PREFIX}/${DOCDIR}/LICENSE)
  message(FATAL_ERROR "no licence text ${PREFIX}/${DOCDIR}/LICENSE")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(FILTER installed INCLUDE REGEX "(^|/)lintian/|/changelog\\.Debian|/doc/[^/]+/copyright$")
if(installed)
  message(FATAL_ERROR "a plain install wrote files of the Debian packaging: ${installed}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs tarvel
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config finds no tarvel in ${libdir}/pkgconfig")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CC} -o ${PREFIX}/example ${SOURCE} ${flags} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example host does not build against ${PREFIX}")
endif()
set(ENV{LD_LIBRARY_PATH} ${libdir})
# An emulator that gives the guest the C library's directories as its
# LD_LIBRARY_PATH (which overrides the environment's) gets the prefix's
# directory in front of them.
list(TRANSFORM EMULATOR REPLACE "^LD_LIBRARY_PATH=" "LD_LIBRARY_PATH=${libdir}:")
execute_process(COMMAND ${EMULATOR} ${PREFIX}/example ${CONF}
                OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output STREQUAL "port 80\n")
  message(FATAL_ERROR "the installed example host gave ${status}: ${output}")
endif()
