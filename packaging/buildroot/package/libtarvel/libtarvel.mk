################################################################################
#
# libtarvel
#
################################################################################

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT

# The release archive of scripts/dist, libtarvel-$(LIBTARVEL_VERSION).tar.gz
# (Buildroot's default LIBTARVEL_SOURCE).  LIBTARVEL_SITE is where the
# archives are published: the packager's to set.  To build a checkout
# instead: LIBTARVEL_OVERRIDE_SRCDIR = <checkout> in local.mk.
LIBTARVEL_VERSION = 1.0.0
LIBTARVEL_SITE = https://example.invalid/libtarvel/releases
LIBTARVEL_INSTALL_STAGING = YES
LIBTARVEL_LICENSE = MIT
LIBTARVEL_LICENSE_FILES = LICENSE

# cmake-package asks for one kind of library (BUILD_SHARED_LIBS): with
# both kinds, the static library is built beside the shared one.
ifeq ($(BR2_SHARED_STATIC_LIBS),y)
LIBTARVEL_CONF_OPTS += -DTARVEL_BUILD_STATIC=ON
else
LIBTARVEL_CONF_OPTS += -DTARVEL_BUILD_STATIC=OFF
endif

ifeq ($(BR2_PACKAGE_LIBTARVEL_TOOLS),y)
LIBTARVEL_CONF_OPTS += -DTARVEL_BUILD_TOOLS=ON
else
LIBTARVEL_CONF_OPTS += -DTARVEL_BUILD_TOOLS=OFF
endif

$(eval $(cmake-package))
