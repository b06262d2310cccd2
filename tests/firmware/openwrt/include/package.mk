# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
#
# Stand-in for OpenWrt's include/package.mk (main branch, December 2026):
# the steps of a package build and the stamps that decide which of them
# run again, as there:
#   - the source: PKG_SOURCE (.tar.gz or .tar.xz) from DL_DIR, its sha256
#     checked against PKG_HASH as OpenWrt's download step does (offline:
#     the archive must already be in DL_DIR), unpacked into BUILD_DIR; or,
#     with USE_SOURCE_DIR=<dir>, PKG_BUILD_DIR a link to that directory
#     (and then, as OpenWrt's QUILT mode, the stamp .prepared has no hash);
#   - .prepared_<hash of the package directory's files and of the values
#     of PKG_PREPARED_DEPENDS>: a change of the package's own files
#     (CONFIG_AUTOREBUILD) or of such an option prepares anew, removing
#     the build directory; nothing else does;
#   - .configured_<hash of PKG_CONFIG_DEPENDS' values>: a changed option
#     configures the kept build directory again;
#   - .built: Build/Compile and Build/Install (into PKG_INSTALL_DIR, which
#     is kept too), run again when a file of the build directory (that of
#     USE_SOURCE_DIR too, through its link) is newer than the stamp, but
#     for .dep_* and ipkg* (CONFIG_AUTOREBUILD's check of PKG_BUILD_DIR);
#   - the staging stamp: the files the package staged before are removed
#     (clean-staging), Build/InstallDev runs into a fresh directory, which
#     is copied into STAGING_DIR and its file list kept;
#   - Package/<name>/install of each package named in PACKAGES, into
#     PACKAGE_ROOT/<name>, made anew.
# BuildPackage records the packages a Makefile defines in
# DEFINED_PACKAGES (target "packages" prints them).
PKG_BUILD_DIR ?= $(BUILD_DIR)/$(PKG_NAME)-$(PKG_VERSION)
PKG_INSTALL_DIR ?= $(PKG_BUILD_DIR)/ipkg-install
ifdef USE_SOURCE_DIR
  QUILT:=1
endif
hash_of = $(shell echo '$(1)' | md5sum | cut -c1-32)
files_hash = $(shell find $(1) -type f -printf '%P %T@\n' | LC_ALL=C sort | md5sum | cut -c1-32)
STAMP_PREPARED:=$(PKG_BUILD_DIR)/.prepared$(if $(QUILT),,_$(call files_hash,$(CURDIR))_$(call hash_of,$(foreach v,$(PKG_PREPARED_DEPENDS),$(v)=$($(v)))))
STAMP_CONFIGURED:=$(PKG_BUILD_DIR)/.configured_$(call hash_of,$(foreach v,$(PKG_CONFIG_DEPENDS),$(v)=$($(v))))
STAMP_BUILT:=$(PKG_BUILD_DIR)/.built
STAMP_INSTALLED:=$(STAGING_DIR)/stamp/.$(PKG_NAME)_installed
STAGING_FILES_LIST:=$(STAGING_DIR)/packages/$(PKG_NAME).list

ifdef USE_SOURCE_DIR
  define Build/Prepare/Default
	rm -rf $(PKG_BUILD_DIR)
	test -d $(USE_SOURCE_DIR) || { echo "Error: USE_SOURCE_DIR=$(USE_SOURCE_DIR) path not found"; false; }
	ln -snf $(USE_SOURCE_DIR) $(PKG_BUILD_DIR)
	touch $(PKG_BUILD_DIR)/.source_dir
  endef
else
  define Build/Prepare/Default
	test -f $(DL_DIR)/$(PKG_SOURCE) || { echo "$(PKG_SOURCE) is not in $(DL_DIR) (offline: not fetched from $(PKG_SOURCE_URL))"; false; }
	test "$$(sha256sum $(DL_DIR)/$(PKG_SOURCE) | cut -d' ' -f1)" = "$(PKG_HASH)" || \
		{ echo "Hash mismatch for file $(PKG_SOURCE): expected $(PKG_HASH)"; false; }
	$(if $(filter %.xz,$(PKG_SOURCE)),xz,gzip) -dc $(DL_DIR)/$(PKG_SOURCE) | tar -C $(PKG_BUILD_DIR)/.. -xf -
  endef
endif
Build/Prepare = $(call Build/Prepare/Default)
Build/Configure = $(call Build/Configure/Default)
Build/Compile = $(call Build/Compile/Default)
Build/Install = $(if $(PKG_INSTALL),$(call Build/Install/Default))

define BuildPackage
DEFINED_PACKAGES += $(1)
endef

define install_package
rm -rf $(PACKAGE_ROOT)/$(1)
$(INSTALL_DIR) $(PACKAGE_ROOT)/$(1)
$(call Package/$(1)/install,$(PACKAGE_ROOT)/$(1))

endef

$(STAMP_PREPARED):
	@-rm -rf $(PKG_BUILD_DIR)
	@mkdir -p $(PKG_BUILD_DIR)
	$(Build/Prepare)
	touch $@

$(STAMP_CONFIGURED): $(STAMP_PREPARED)
	$(Build/Configure)
	rm -f $(PKG_BUILD_DIR)/.configured_*
	touch $@

# CONFIG_AUTOREBUILD: a file of the build directory newer than .built.
ifneq ($(wildcard $(STAMP_BUILT)),)
  ifneq ($(shell find $(PKG_BUILD_DIR)/ -type f -newer $(STAMP_BUILT) ! -path '*/.dep_*' ! -path '*/ipkg*' -print -quit),)
    $(STAMP_BUILT): FORCE
  endif
endif
.PHONY: FORCE

$(STAMP_BUILT): $(STAMP_CONFIGURED)
	$(Build/Compile)
	$(Build/Install)
	touch $@

$(STAMP_INSTALLED): $(STAMP_BUILT)
	if [ -f $(STAGING_FILES_LIST) ]; then (cd $(STAGING_DIR) && xargs -r rm -f <$(STAGING_FILES_LIST)); fi
	rm -rf $(TMP_DIR)/stage-$(PKG_NAME)
	mkdir -p $(TMP_DIR)/stage-$(PKG_NAME) $(STAGING_DIR)/packages $(dir $@)
	$(call Build/InstallDev,$(TMP_DIR)/stage-$(PKG_NAME))
	(cd $(TMP_DIR)/stage-$(PKG_NAME) && find . ! -type d) >$(STAGING_FILES_LIST)
	$(CP) $(TMP_DIR)/stage-$(PKG_NAME)/* $(STAGING_DIR)/
	rm -rf $(TMP_DIR)/stage-$(PKG_NAME)
	touch $@

.PHONY: all
all: $(STAMP_INSTALLED)
	$(foreach package,$(PACKAGES),$(call install_package,$(package)))

.PHONY: packages
packages:
	@echo $(DEFINED_PACKAGES)
