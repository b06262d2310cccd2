# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
#
# Stand-in for the part of Buildroot (2026.08-rc1) that builds the target
# packages of a br2-external tree with its CMake package infrastructure
# (package/pkg-cmake.mk, pkg-generic.mk, pkg-download.mk): it includes the
# tree's external.mk, and each $(eval $(cmake-package)) there makes a
# target <package> that runs Buildroot's steps for it: the sources (the
# archive <PKG>_SOURCE from BR2_DL_DIR/<package>/, checked against the
# package's hash file and extracted; offline, nothing is downloaded from
# <PKG>_SITE; or, with <PKG>_OVERRIDE_SRCDIR from local.mk, that directory
# copied without its version control directories), configure (the options
# Buildroot passes, with its toolchain file), build, install into
# STAGING_DIR when <PKG>_INSTALL_STAGING = YES, install into TARGET_DIR,
# run the post-install hooks, and check the licence files against the
# hash file, as Buildroot's legal-info does.  The build machine's CMake
# stands for the oldest one Buildroot takes, 3.18, unless the package's
# Config.in selects BR2_HOST_CMAKE_AT_LEAST_<version>: a package whose
# cmake_minimum_required is higher fails.  "static only" (BR2_STATIC_LIBS)
# is refused with glibc, as Buildroot's Config.in does.  The target
# "toolchain" writes the toolchain file and the compiler wrappers.
#
# Given on the command line: BR2_EXTERNAL_TARVEL_PATH, HOST_DIR,
# STAGING_DIR, TARGET_DIR, BUILD_DIR, BR2_DL_DIR, TARGET_CC, TARGET_CXX
# (the external toolchain's compilers; the wrappers HOST_DIR/bin/
# $(GNU_TARGET_NAME)-gcc and -g++ run them), GNU_TARGET_NAME,
# TARGET_CFLAGS, TARGET_LDFLAGS, ARCH_OPTIONS, BR2_SSP_OPTION,
# BR2_TOOLCHAIN_USES_GLIBC, BR2_STATIC_LIBS or BR2_SHARED_STATIC_LIBS (or
# neither: "shared only"), the packages' BR2_PACKAGE_* options and
# <PKG>_OVERRIDE_SRCDIR, and BR2_CMAKE_LEGACY_STEPS=y for the build and
# installs of Buildroot before 2023.08 (make, make DESTDIR=...
# install/fast) in place of cmake --build and cmake --install.
SHELL := /bin/bash
here := $(dir $(lastword $(MAKEFILE_LIST)))
BR2_CMAKE = cmake
BR2_INSTALL_LIBSTDCPP = y
PARALLEL_JOBS ?= 2
TARGET_CXXFLAGS ?= $(TARGET_CFLAGS)
BR_PATH = $(HOST_DIR)/bin:$(PATH)
TARGET_MAKE_ENV = PATH=$(BR_PATH)
# Buildroot copies an override directory with rsync, leaving out version
# control directories; here tar does.
SITE_EXCLUSIONS = --exclude=.svn --exclude=.git --exclude=.hg --exclude=.bzr --exclude=CVS
ifeq ($(BR2_STATIC_LIBS)$(BR2_TOOLCHAIN_USES_GLIBC),yy)
$(error BR2_STATIC_LIBS: static only needs a toolchain w/ uclibc or musl)
endif
BR2_SHARED_LIBS = $(if $(BR2_STATIC_LIBS)$(BR2_SHARED_STATIC_LIBS),,y)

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
	    -e 's#@@TARGET_CC@@#$(HOST_DIR)/bin/$(GNU_TARGET_NAME)-gcc#' \
	    -e 's#@@TARGET_CXX@@#$(HOST_DIR)/bin/$(GNU_TARGET_NAME)-g++#' \
	    -e 's#@@CMAKE_SYSTEM_PROCESSOR@@#mipsel#' \
	    -e 's#@@HOST_DIR@@#$(HOST_DIR)#' \
	    -e 's#@@STAGING_DIR@@#$(STAGING_DIR)#' \
	    $(here)toolchainfile.cmake.in > $(HOST_DIR)/share/buildroot/toolchainfile.cmake
	cp $(here)Platform/Buildroot.cmake $(HOST_DIR)/share/buildroot/Platform/
	mkdir -p $(HOST_DIR)/bin
	$(foreach tool,gcc g++,sed -e 's#@@REAL@@#$(if $(filter gcc,$(tool)),$(TARGET_CC),$(TARGET_CXX))#' \
	    -e 's#@@PIE@@#$(BR2_SHARED_LIBS)#' -e 's#@@RELRO@@#$(BR2_SHARED_LIBS)#' \
	    -e 's#@@SYSROOT@@#$(STAGING_DIR)#' -e 's#@@ARCH_OPTIONS@@#$(ARCH_OPTIONS)#' \
	    -e 's#@@SSP@@#$(BR2_SSP_OPTION)#' \
	    $(here)toolchain-wrapper.in >$(HOST_DIR)/bin/$(GNU_TARGET_NAME)-$(tool) && \
	    chmod +x $(HOST_DIR)/bin/$(GNU_TARGET_NAME)-$(tool)$(sep))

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
$(2)_SOURCE ?= $(1)-$$($(2)_VERSION).tar.gz
$(2)_CMAKE_AT_LEAST := $$(or $$(shell sed -n 's/^[[:space:]]*select BR2_HOST_CMAKE_AT_LEAST_\([0-9]*\)_\([0-9]*\)$$$$/\1.\2/p' $(pkgdir)Config.in | sort -V | tail -n 1),3.18)

.PHONY: $(1)
$(1):
	test -n "$$($(2)_LICENSE)"
	rm -rf $$($(2)_SRCDIR) && mkdir -p $$($(2)_SRCDIR)
ifneq ($$($(2)_OVERRIDE_SRCDIR),)
	tar -C $$($(2)_OVERRIDE_SRCDIR) $(SITE_EXCLUSIONS) -cf - . | tar -C $$($(2)_SRCDIR) -xf -
else
	test -f $(BR2_DL_DIR)/$(1)/$$($(2)_SOURCE) || \
		{ echo "$(1): $$($(2)_SOURCE) is not in $(BR2_DL_DIR)/$(1) (offline: not fetched from $$($(2)_SITE))" >&2; exit 1; }
	grep -qxF "sha256  $$$$(sha256sum $(BR2_DL_DIR)/$(1)/$$($(2)_SOURCE) | cut -d' ' -f1)  $$($(2)_SOURCE)" $$($(2)_PKGDIR)$(1).hash || \
		{ echo "ERROR: $$($(2)_SOURCE) has wrong sha256 hash (or none in $(1).hash)" >&2; exit 1; }
	gzip -dc $(BR2_DL_DIR)/$(1)/$$($(2)_SOURCE) | tar --strip-components=1 -C $$($(2)_SRCDIR) -xf -
endif
	want=$$$$(sed -n 's/^cmake_minimum_required.VERSION \([0-9.]*\).*/\1/p' $$($(2)_SRCDIR)/CMakeLists.txt); \
	[ "$$$$(printf '%s\n' "$$$$want" $$($(2)_CMAKE_AT_LEAST) | sort -V | tail -n 1)" = $$($(2)_CMAKE_AT_LEAST) ] || \
		{ echo "$(1): CMakeLists.txt needs CMake $$$$want, the package selects no more than $$($(2)_CMAKE_AT_LEAST) (BR2_HOST_CMAKE_AT_LEAST_*): the build machine's may be older" >&2; exit 1; }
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
