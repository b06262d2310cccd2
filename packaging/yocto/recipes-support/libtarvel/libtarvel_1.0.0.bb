# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
SUMMARY = "Reader for configuration files with sections and drop-in files"
DESCRIPTION = "libtarvel reads configuration files of key/value entries with \
[section] headers, quoting and drop-in files, through a C interface of four \
functions. It needs nothing at run time but the C library."
HOMEPAGE = "https://example.invalid/libtarvel"
SECTION = "libs"
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=585ff39a94d2a542e57a1ef983e84517"

# The sources are this layer's checkout: the repository two directories
# above the layer (set EXTERNALSRC to build another one).
inherit externalsrc cmake
EXTERNALSRC ?= "${@os.path.abspath(os.path.join(d.getVar('THISDIR'), '../../../..'))}"

EXTRA_OECMAKE = "-DBUILD_TESTING=OFF"

PACKAGES =+ "${PN}-tools"
FILES:${PN}-tools = "${bindir}/tarvel-dump"
