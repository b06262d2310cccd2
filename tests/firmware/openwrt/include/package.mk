# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
#
# Stand-in for OpenWrt's package.mk: the build directories and steps of a
# package, run in OpenWrt's order by the target "all": Build/Prepare,
# Build/Configure, Build/Compile, Build/Install (into PKG_INSTALL_DIR),
# Build/InstallDev (into STAGING_DIR), then Package/<name>/install of each
# package named in PACKAGES (into PACKAGE_ROOT/<name>).  BuildPackage
# records the packages a Makefile defines in DEFINED_PACKAGES.
PKG_BUILD_DIR:=$(BUILD_DIR)/$(PKG_NAME)-$(PKG_VERSION)
PKG_INSTALL_DIR:=$(PKG_BUILD_DIR)/ipkg-install

define Build/Prepare/Default
	mkdir -p $(PKG_BUILD_DIR)
endef
Build/Prepare = $(call Build/Prepare/Default)
Build/Configure = $(call Build/Configure/Default)
Build/Compile = $(call Build/Compile/Default)
Build/Install = $(call Build/Install/Default)

define BuildPackage
DEFINED_PACKAGES += $(1)
endef

define install_package
$(INSTALL_DIR) $(PACKAGE_ROOT)/$(1)
$(call Package/$(1)/install,$(PACKAGE_ROOT)/$(1))

endef

.PHONY: all
all:
	rm -rf $(PKG_BUILD_DIR)
	$(call Build/Prepare)
	$(call Build/Configure)
	$(call Build/Compile)
	$(call Build/Install)
	$(call Build/InstallDev,$(STAGING_DIR))
	$(foreach package,$(PACKAGES),$(call install_package,$(package)))

.PHONY: packages
packages:
	@echo $(DEFINED_PACKAGES)
