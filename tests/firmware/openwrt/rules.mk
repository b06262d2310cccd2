# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
#
# Stand-in for the top of an OpenWrt build tree (rules.mk of OpenWrt's
# main branch, December 2026), enough to run a package Makefile of
# packaging/openwrt: the directories and install commands, and the
# target's compilers and flags, which the test gives on the make command
# line (TOOLCHAIN_DIR, TARGET_CC, TARGET_CXX, TARGET_AR, TARGET_NM,
# TARGET_RANLIB, TARGET_CFLAGS, TARGET_CPPFLAGS, TARGET_LDFLAGS,
# STAGING_DIR, BUILD_DIR, DL_DIR, TMP_DIR, ARCH, and the CONFIG_* options
# of the .config: CONFIG_DEBUG, the package's own).
SHELL:=/bin/bash
INCLUDE_DIR:=$(TOPDIR)/include
TOOLCHAIN_BIN_DIRS:=$(TOOLCHAIN_DIR)/bin
TOOLCHAIN_ROOT_DIR:=$(TOOLCHAIN_DIR)
TARGET_CXXFLAGS = $(TARGET_CFLAGS)
NINJA:=ninja
INSTALL_DIR:=install -d -m0755
INSTALL_DATA:=install -m0644
INSTALL_BIN:=install -m0755
CP:=cp -fpR
