# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
#
# Stand-in for the part of Buildroot that builds the target packages of a
# br2-external tree with its CMake package infrastructure: it includes the
# tree's external.mk, and each $(eval $(cmake-package)) there makes a
# target <package> that runs Buildroot's steps for it: copy the sources
# (site method local), configure (the options Buildroot passes, with its
# toolchain file), build, install into STAGING_DIR when
# <PKG>_INSTALL_STAGING = YES, install into TARGET_DIR, run the
# post-install hooks, and check the licence files against the package's
# hash file, as Buildroot's legal-info does.  The target "toolchain"
# writes the toolchain file.
#
# Given on the command line: BR2_EXTERNAL_TARVEL_PATH, HOST_DIR,
# STAGING_DIR, TARGET_DIR, BUILD_DIR, TARGET_CC, TARGET_CXX, TARGET_CFLAGS,
# TARGET_LDFLAGS, BR2_STATIC_LIBS, the packages' BR2_PACKAGE_* options, and
# BR2_CMAKE_LEGACY_STEPS=y for the build and installs of Buildroot before
# 2023.08 (make, make DESTDIR=... install/fast) in place of cmake --build
# and cmake --install.
SHELL := /bin/bash
here := $(dir $(lastword $(MAKEFILE_LIST)))
BR2_CMAKE = cmake
BR2_INSTALL_LIBSTDCPP = y
PARALLEL_JOBS ?= 2
TARGET_CXXFLAGS ?= $(TARGET_CFLAGS)
BR_PATH = $(HOST_DIR)/bin:$(PATH)
TARGET_MAKE_ENV = PATH=$(BR_PATH)
# Buildroot copies a local site with rsync, leaving out version control
# directories; here tar does, and leaves out the checkout's build/ too,
# which holds this test's own trees.
SITE_EXCLUSIONS = --exclude=./.git --exclude=./build

pkgdir = $(dir $(lastword $(MAKEFILE_LIST)))
pkgname = $(lastword $(subst /, ,$(pkgdir)))
UPPERCASE = $(shell echo '$(1)' | tr 'a-z-' 'A-Z_')
define sep


endef

.PHONY: all
all:

.PHONY: toolchain
toolchain:
	mkdir -p $(HOST_DIR)/share/buildroot/Platform
	sed -e 's#@@TARGET_CFLAGS@@#$(TARGET_CFLAGS)#' \
	    -e 's#@@TARGET_CXXFLAGS@@#$(TARGET_CXXFLAGS)#' \
	    -e 's#@@TARGET_LDFLAGS@@#$(TARGET_LDFLAGS)#' \
	    -e 's#@@TARGET_CC@@#$(TARGET_CC)#' \
	    -e 's#@@TARGET_CXX@@#$(TARGET_CXX)#' \
	    -e 's#@@CMAKE_SYSTEM_PROCESSOR@@#mipsel#' \
	    -e 's#@@HOST_DIR@@#$(HOST_DIR)#' \
	    -e 's#@@STAGING_DIR@@#$(STAGING_DIR)#' \
	    $(here)toolchainfile.cmake.in > $(HOST_DIR)/share/buildroot/toolchainfile.cmake
	cp $(here)Platform/Buildroot.cmake $(HOST_DIR)/share/buildroot/Platform/

# inner-cmake-package NAME PKG: the steps of the target package NAME whose
# variables start with PKG.
define inner-cmake-package
$(2)_PKGDIR := $(pkgdir)
$(2)_SRCDIR = $(BUILD_DIR)/$(1)-$$($(2)_VERSION)
$(2)_SUPPORTS_IN_SOURCE_BUILD ?= YES
ifeq ($$($(2)_SUPPORTS_IN_SOURCE_BUILD),YES)
$(2)_BUILDDIR = $$($(2)_SRCDIR)
else
$(2)_BUILDDIR = $$($(2)_SRCDIR)/buildroot-build
endif
$(2)_INSTALL_TARGET ?= YES

.PHONY: $(1)
$(1):
	test "$$($(2)_SITE_METHOD)" = local
	test -n "$$($(2)_LICENSE)"
	rm -rf $$($(2)_SRCDIR) && mkdir -p $$($(2)_SRCDIR)
	tar -C $$($(2)_SITE) $(SITE_EXCLUSIONS) -cf - . | tar -C $$($(2)_SRCDIR) -xf -
	(mkdir -p $$($(2)_BUILDDIR) && \
	cd $$($(2)_BUILDDIR) && \
	rm -f CMakeCache.txt && \
	PATH=$(BR_PATH) \
	$$($(2)_CONF_ENV) $(BR2_CMAKE) $$($(2)_SRCDIR) \
		-G"Unix Makefiles" \
		-DCMAKE_MAKE_PROGRAM="make" \
		-DCMAKE_TOOLCHAIN_FILE="$(HOST_DIR)/share/buildroot/toolchainfile.cmake" \
		-DCMAKE_INSTALL_PREFIX="/usr" \
		-DCMAKE_INSTALL_RUNSTATEDIR="/run" \
		-DCMAKE_COLOR_MAKEFILE=OFF \
		-DBUILD_DOC=OFF \
		-DBUILD_DOCS=OFF \
		-DBUILD_EXAMPLE=OFF \
		-DBUILD_EXAMPLES=OFF \
		-DBUILD_TEST=OFF \
		-DBUILD_TESTS=OFF \
		-DBUILD_TESTING=OFF \
		-DBUILD_SHARED_LIBS=$(if $(BR2_STATIC_LIBS),OFF,ON) \
		$$($(2)_CONF_OPTS) \
	)
ifeq ($(BR2_CMAKE_LEGACY_STEPS),y)
	$(TARGET_MAKE_ENV) $$($(2)_MAKE_ENV) $(MAKE) -j$(PARALLEL_JOBS) $$($(2)_MAKE_OPTS) -C $$($(2)_BUILDDIR)
	$$(if $$(filter YES,$$($(2)_INSTALL_STAGING)),$(TARGET_MAKE_ENV) $(MAKE) -C $$($(2)_BUILDDIR) DESTDIR=$(STAGING_DIR) install/fast)
	$$(if $$(filter YES,$$($(2)_INSTALL_TARGET)),$(TARGET_MAKE_ENV) $(MAKE) -C $$($(2)_BUILDDIR) DESTDIR=$(TARGET_DIR) install/fast)
else
	$(TARGET_MAKE_ENV) $$($(2)_BUILD_ENV) $(BR2_CMAKE) --build $$($(2)_BUILDDIR) -j$(PARALLEL_JOBS) -- $$($(2)_MAKE_OPTS)
	$$(if $$(filter YES,$$($(2)_INSTALL_STAGING)),$(TARGET_MAKE_ENV) DESTDIR=$(STAGING_DIR) $(BR2_CMAKE) --install $$($(2)_BUILDDIR))
	$$(if $$(filter YES,$$($(2)_INSTALL_TARGET)),$(TARGET_MAKE_ENV) DESTDIR=$(TARGET_DIR) $(BR2_CMAKE) --install $$($(2)_BUILDDIR))
endif
	$$(foreach hook,$$($(2)_POST_INSTALL_TARGET_HOOKS),$$(call $$(hook))$$(sep))
	$$(foreach file,$$($(2)_LICENSE_FILES),grep -qxF "sha256  $$$$(sha256sum $$($(2)_SRCDIR)/$$(file) | cut -d' ' -f1)  $$(file)" $$($(2)_PKGDIR)$(1).hash || { echo "$(1): $$(file) does not match $(1).hash" >&2; exit 1; }$$(sep))

all: $(1)
endef

cmake-package = $(call inner-cmake-package,$(pkgname),$(call UPPERCASE,$(pkgname)))

include $(BR2_EXTERNAL_TARVEL_PATH)/external.mk
