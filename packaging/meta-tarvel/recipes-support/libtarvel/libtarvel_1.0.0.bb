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

# The release archive of scripts/dist, at the address where releases are
# published.  Local copies go into DL_DIR or behind PREMIRRORS (see the
# layer's README.md), where the fetcher checks them against the checksum;
# a SRC_URI of file:// would take any file unchecked.
SRC_URI = "https://example.invalid/libtarvel/releases/libtarvel-${PV}.tar.gz"
SRC_URI[sha256sum] = "dba8aaae0bd0937dbb5d8c3c9d59515259e84d173d27d1cc0f050445a75a2dd9"

inherit cmake

EXTRA_OECMAKE = "-DBUILD_TESTING=OFF"

PACKAGES =+ "${PN}-tools"
FILES:${PN}-tools = "${bindir}/tarvel-dump"
