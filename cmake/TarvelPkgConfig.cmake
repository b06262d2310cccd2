# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Run at install time: write tarvel.pc for the prefix being installed to
# and install it.  Set by the caller: TARVEL_PC_TEMPLATE, TARVEL_PC_WORK_DIR,
# TARVEL_PC_LIBDIR and TARVEL_PC_INCLUDEDIR (as GNUInstallDirs gives them,
# relative to the prefix or absolute) and TARVEL_PC_VERSION.
set(TARVEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(pc_dir "${TARVEL_PC_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${TARVEL_PC_LIBDIR}")
  set(TARVEL_PC_LIBDIR "${TARVEL_PC_LIBDIR}")
else()
  set(TARVEL_PC_LIBDIR "\${exec_prefix}/${TARVEL_PC_LIBDIR}")
  set(pc_dir "${CMAKE_INSTALL_PREFIX}/${pc_dir}")
endif()
if(NOT IS_ABSOLUTE "${TARVEL_PC_INCLUDEDIR}")
  set(TARVEL_PC_INCLUDEDIR "\${prefix}/${TARVEL_PC_INCLUDEDIR}")
endif()
configure_file("${TARVEL_PC_TEMPLATE}" "${TARVEL_PC_WORK_DIR}/tarvel.pc" @ONLY)
file(INSTALL DESTINATION "${pc_dir}" TYPE FILE FILES "${TARVEL_PC_WORK_DIR}/tarvel.pc")
