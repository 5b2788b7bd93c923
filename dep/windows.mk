# Cross-builds libsndfile and Csound for plugin.dll with MinGW-w64 (posix threads), from the same
# tarballs, Debian fixes and patches as dep/Makefile, plus csound-mingw.patch: what Csound 6.18.1
# needs under MinGW (its codec libraries linked only where they exist, no static _isnan beside
# MinGW's, hex floats read with strtod, and no winpthreads spin lock in Csound's 4-byte lock).
# A file of its own, so that the Linux build's cache key (which hashes dep/Makefile) stays as it is.
# Usage (the plug-in's Makefile calls it): make -C dep -f windows.mk RACK_DIR=<Windows SDK>
#   CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix [CSOUND_SOURCE_DIR=...]
RACK_DIR ?= ../../..
DEP_DIR := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))

CSOUND_SOURCE_DIR ?= $(DEP_DIR)../../shared/csound-src
CSOUND_TARBALL := $(CSOUND_SOURCE_DIR)/csound_6.18.1+dfsg.orig.tar.xz
SNDFILE_TARBALL := $(CSOUND_SOURCE_DIR)/libsndfile_1.2.0.orig.tar.gz
SNDFILE_DEBIAN_TARBALL := $(CSOUND_SOURCE_DIR)/libsndfile_1.2.0-1+deb12u1.debian.tar.xz
CSOUND_PATCHES := $(sort $(wildcard $(DEP_DIR)patches/csound-*.patch)) $(DEP_DIR)csound-mingw.patch
DEP_CACHE ?= $(HOME)/.cache/vellora/dep

ifeq ($(wildcard $(CSOUND_TARBALL)),)
$(error $(CSOUND_TARBALL) is missing: set CSOUND_SOURCE_DIR to the folder of Csound's and libsndfile's tarballs)
endif

include $(RACK_DIR)/arch.mk
ifndef ARCH_WIN
$(error dep/windows.mk builds for Windows: set CC and CXX to MinGW-w64's compilers)
endif
DEP_FLAGS += -DCSOUND_NO_LIBRARY_LOADING
# MinGW's own headers and libraries only: never the build machine's.
HOST := $(shell $(CC) -dumpmachine)
WINDRES ?= $(HOST)-windres
CROSS_CMAKE := -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX) -DCMAKE_RC_COMPILER=$(WINDRES) \
	-DCMAKE_FIND_ROOT_PATH=/usr/$(HOST) -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
	-DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
	-DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY

DEP_KEY := $(shell { sha256sum $(CSOUND_TARBALL) $(SNDFILE_TARBALL) $(SNDFILE_DEBIAN_TARBALL) \
	$(CSOUND_PATCHES) $(DEP_DIR)windows.mk $(RACK_DIR)/dep.mk $(RACK_DIR)/arch.mk | cut -d' ' -f1; \
	$(CC) --version | head -1; $(CXX) --version | head -1; echo '$(DEP_FLAGS)'; } | \
	sha256sum | cut -c1-16)
DEP_LOCAL := $(DEP_CACHE)/csound-6.18.1-win-$(DEP_KEY)
sndfile := $(DEP_LOCAL)/lib/libsndfile.a
csound := $(DEP_LOCAL)/lib/libcsound64.a
DEPS += $(sndfile) $(csound)
include $(RACK_DIR)/dep.mk

all: dep

prefix:
	@echo prefix=$(DEP_PATH)

$(csound): $(sndfile)
$(sndfile) $(csound):
	flock "$(DEP_PATH).lock" $(MAKE) -f $(DEP_DIR)windows.mk RACK_DIR=$(RACK_DIR) CC=$(CC) CXX=$(CXX) \
		CSOUND_SOURCE_DIR=$(CSOUND_SOURCE_DIR) locked-$(notdir $@)

locked-libsndfile.a:
	test -f $(sndfile) || { \
		rm -rf $(DEP_PATH)/src/libsndfile-1.2.0 && mkdir -p $(DEP_PATH)/src && \
		$(UNTAR) $(SNDFILE_TARBALL) -C $(DEP_PATH)/src && \
		$(UNTAR) $(SNDFILE_DEBIAN_TARBALL) -C $(DEP_PATH)/src/libsndfile-1.2.0 && \
		cd $(DEP_PATH)/src/libsndfile-1.2.0 && \
		for p in $$(cat debian/patches/series); do patch -p1 <debian/patches/$$p || exit 1; done && \
		$(CMAKE) -B build $(CROSS_CMAKE) -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
			-DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
			-DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
			-DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULE=OFF . && \
		$(MAKE) -C build && $(MAKE) -C build install; }

# The same Csound as dep/Makefile's (doubles, no drivers, no interfaces), its static library alone:
# no DLL, no opcode libraries and no `csound` program (the comparisons with it run on Linux). The
# sources and objects of both go once it is installed: the cache keeps only what plugin.dll links.
locked-libcsound64.a:
	test -f $(csound) || { \
		rm -rf $(DEP_PATH)/src/csound-6.18.1 && mkdir -p $(DEP_PATH)/src && \
		$(UNTAR) $(CSOUND_TARBALL) -C $(DEP_PATH)/src && \
		cd $(DEP_PATH)/src/csound-6.18.1 && \
		for p in $(CSOUND_PATCHES); do patch -p1 <$$p || exit 1; done && \
		$(CMAKE) -B build $(CROSS_CMAKE) -DCMAKE_BUILD_TYPE=Release -DBUILD_STATIC_LIBRARY=ON \
			-DINIT_STATIC_MODULES=ON -DUSE_DOUBLE=ON \
			-DLIBSNDFILE_LIBRARY=$(sndfile) -DSNDFILE_H_PATH=$(DEP_PATH)/include \
			-DUSE_MP3=OFF -DUSE_CURL=OFF -DUSE_GETTEXT=OFF -DUSE_GIT_COMMIT=OFF \
			-DUSE_PULSEAUDIO=OFF -DUSE_PORTAUDIO=OFF -DUSE_PORTMIDI=OFF -DUSE_IPMIDI=OFF \
			-DUSE_JACK=OFF -DUSE_ALSA=OFF -DBUILD_DSSI_OPCODES=OFF -DBUILD_OSC_OPCODES=OFF \
			-DBUILD_CXX_INTERFACE=OFF -DBUILD_JAVA_INTERFACE=OFF -DBUILD_LUA_INTERFACE=OFF \
			-DBUILD_UTILITIES=OFF -DBUILD_TESTS=OFF -DBUILD_CSBEATS=OFF . && \
		$(MAKE) -C build csound64-static && \
		mkdir -p $(DEP_PATH)/include/csound && \
		cp include/*.h include/*.hpp build/include/*.h $(DEP_PATH)/include/csound/ && \
		cp build/libcsound64.a $(DEP_PATH)/lib/ && \
		rm -rf $(DEP_PATH)/src; }

.PHONY: all prefix locked-libsndfile.a locked-libcsound64.a
.DEFAULT_GOAL := all
