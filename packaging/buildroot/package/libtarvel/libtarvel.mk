################################################################################
#
# libtarvel
#
################################################################################

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT

LIBTARVEL_VERSION = 1.0.0
LIBTARVEL_SITE = $(BR2_EXTERNAL_TARVEL_PATH)/../..
LIBTARVEL_SITE_METHOD = local
LIBTARVEL_INSTALL_STAGING = YES
LIBTARVEL_LICENSE = MIT
LIBTARVEL_LICENSE_FILES = LICENSE

ifeq ($(BR2_PACKAGE_LIBTARVEL_TOOLS),)
define LIBTARVEL_REMOVE_TOOLS
	rm -f $(TARGET_DIR)/usr/bin/tarvel-dump
endef
LIBTARVEL_POST_INSTALL_TARGET_HOOKS += LIBTARVEL_REMOVE_TOOLS
endif

$(eval $(cmake-package))
