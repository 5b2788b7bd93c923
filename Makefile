# Builds the plug-in against a real Rack SDK, v1 or 2: put this folder in Rack's plugins/ folder (or
# set RACK_DIR to the SDK) and run `make`, `make dist` or `make install`. The CMake build is for
# everything here without a Rack.
RACK_DIR ?= ../..
# This file's folder, which holds scripts/; the Rack 2 build runs this file from another folder.
VELLORA_DIR := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))

# Rack 2's SDK is the one whose window headers have a folder of their own (src/HostDifferences.hpp
# tells the two apart the same way). A v1 SDK builds here; a Rack 2 SDK builds in the folder made
# below, where RACK2_STAGE_BUILD is set.
ifeq ($(wildcard $(RACK_DIR)/include/window/Window.hpp),)
BUILD_HERE := yes
endif
ifdef RACK2_STAGE_BUILD
BUILD_HERE := yes
endif

# This run compiles a plug-in (the per-folder one, or the player in its stage), which carries Csound.
ifneq ($(PLAYER_STAGE_BUILD)$(BUILD_HERE),)
CARRIES_CSOUND := yes
endif

ifdef CARRIES_CSOUND
include $(RACK_DIR)/arch.mk
# Both plug-ins carry Csound and libsndfile, built from source by dep/Makefile (`make dep`) and
# linked in statically. --exclude-libs keeps every symbol of theirs (and of the static C++ runtime)
# inside plugin.so, so that another plug-in's Csound in the same process never meets ours.
# CSOUND_LINK=system links a Csound installed on the machine instead (the isolation test's other
# plug-in), with its headers under CSOUND_INCLUDE.
CSOUND_LINK ?= static
ifeq ($(CSOUND_LINK),system)
CSOUND_INCLUDE ?= /usr/include
FLAGS += -I$(CSOUND_INCLUDE)
LDFLAGS += -lcsound64
DEP_LOCAL := build/dep
else
# Csound's and libsndfile's source tarballs (../shared/csound-src/README.md says what they are).
CSOUND_SOURCE_DIR ?= $(VELLORA_DIR)../shared/csound-src
CSOUND_DEP_MAKE := $(MAKE) --no-print-directory -C $(VELLORA_DIR)dep RACK_DIR=$(abspath $(RACK_DIR)) \
	CSOUND_SOURCE_DIR=$(abspath $(CSOUND_SOURCE_DIR))
ifdef ARCH_WIN
# Cross-built with the same compilers, into a cache folder of their own.
CSOUND_DEP_MAKE += CC=$(CC) CXX=$(CXX)
endif
# Asked without this make's flags, whose job slots a $(shell) cannot use; the folder is the word
# marked prefix=, in case the make prints more.
CSOUND_PREFIX := $(patsubst prefix=%,%,$(filter prefix=%, \
	$(shell MAKEFLAGS= $(CSOUND_DEP_MAKE) -s prefix)))
ifeq ($(CSOUND_PREFIX),)
$(error $(VELLORA_DIR)dep/Makefile names no folder for Csound: set CSOUND_SOURCE_DIR)
endif
CSOUND_LIBRARIES := $(CSOUND_PREFIX)/lib/libcsound64.a $(CSOUND_PREFIX)/lib/libsndfile.a
# Rack's dep.mk installs into DEP_LOCAL, and its cleandep removes that folder: here it is the cache
# folder of this build of Csound, not the dep/ folder that holds how to build it.
DEP_LOCAL := $(CSOUND_PREFIX)
DEPS += $(CSOUND_LIBRARIES)
FLAGS += -I$(CSOUND_PREFIX)/include
LDFLAGS += $(CSOUND_LIBRARIES) -Wl,--exclude-libs,ALL
endif
ifdef ARCH_WIN
# The GCC runtime and winpthreads linked in, so that plugin.dll imports only libRack.dll and
# Windows' own DLLs (plain -static would keep -lRack from finding libRack.dll.a). Before -lpthread,
# whose import library would otherwise bring in winpthreads' DLL.
LDFLAGS += -static-libgcc -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic
endif
LDFLAGS += -lpthread -lm
ifdef ARCH_WIN
# What a static Csound needs of Windows itself (Csound's CMakeLists.txt links the same for its DLL).
LDFLAGS += -lws2_32 -lwsock32 -lwinmm -lole32 -loleaut32 -luuid -ladvapi32 -lshell32 -luser32
endif
ifdef ARCH_LIN
# The glibc floor (dep/glibc-floor.h): every source is built with its pins, and the few functions
# that glibc 2.23 lacks come from dep/glibc-floor.c. Rack 2's plugin.mk links the C++ runtime
# statically, which is what lets a plug-in built here load beside an older one; v1's does not, and
# the same flags serve it (the README says what was tried).
FLAGS += -include $(VELLORA_DIR)dep/glibc-floor.h
LDFLAGS += -static-libstdc++ -static-libgcc
OBJECTS += build/dep/glibc-floor.c.o
# That runtime is hidden inside the plug-in (--exclude-libs): the plug-in's own instances of the
# library's templates must bind to it as well, not to the same-named ones that Rack's library
# exports, or a std::regex made with our runtime's locale is freed by Rack's (Rack 2 aborted as it
# unloaded the player).
LDFLAGS += -Wl,-Bsymbolic
endif
endif

# `make player` builds the player plug-in (player.json) in a folder of its own, build-player/
# (build-player-rack2/ against a Rack 2 SDK), from the same sources with the player's entry.
ifdef PLAYER_STAGE_BUILD

SOURCES += $(filter-out src/plugin.cpp src/VelloraRackModule.cpp, $(wildcard src/*.cpp))
SOURCES += $(wildcard src/player/*.cpp)
DISTRIBUTABLES += res examples
include $(RACK_DIR)/plugin.mk

# The trial program (src/player/trial/), which the player runs on a new or changed file before the
# file plays: the same compile on the same Csound, in a process of its own. It sits beside
# plugin.so, linked as the plug-in is but as a program of its own (and stripped, as dist strips the
# plug-in).
ifdef ARCH_WIN
TRIAL_PROGRAM := vellora-trial.exe
else
TRIAL_PROGRAM := vellora-trial
endif
TRIAL_MAIN := build/src/player/trial/VelloraTrialMain.cpp.o
TRIAL_OBJECTS := $(TRIAL_MAIN) build/src/CsoundInstrument.cpp.o build/src/CompileMessages.cpp.o \
	build/src/BoundedFile.cpp.o build/src/SystemDifferences.cpp.o \
	$(filter build/dep/%,$(OBJECTS))
ifdef ARCH_LIN
# A program's start-up code needs glibc 2.34 unless it is bound to the old version.
TRIAL_OBJECTS += build/dep/glibc-floor-program.c.o
endif
comma := ,
TRIAL_LDFLAGS = -s $(filter-out -shared -L% -lRack -Wl$(comma)-rpath=%,$(LDFLAGS))
ifdef ARCH_WIN
# Windows looks for a program's DLLs beside it, not beside Rack.exe: the C++ and threads runtimes
# go inside it. The last -Bstatic undoes the plug-in's -Bdynamic for the runtimes that the
# compiler adds after every flag (libstdc++ was imported otherwise).
TRIAL_LDFLAGS += -static -Wl,-Bstatic
endif
DISTRIBUTABLES += $(TRIAL_PROGRAM)

all: $(TRIAL_PROGRAM)

$(TRIAL_PROGRAM): $(TRIAL_OBJECTS)
	$(CXX) -o $@ $^ $(TRIAL_LDFLAGS)

-include $(TRIAL_MAIN:.o=.d)

else ifdef BUILD_HERE

SOURCES += $(wildcard src/*.cpp)

# The module loads <slug>.csd from the plug-in's root, so the instrument travels there and not in
# res/ as well; plugin.mk adds plugin.json itself. The font is listed by name because `all` makes it.
DISTRIBUTABLES += $(filter-out res/%.csd res/Vera-Bold.ttf, $(wildcard res/*)) res/Vera-Bold.ttf
DISTRIBUTABLES += Demo.csd

include $(RACK_DIR)/plugin.mk

# The panel's font is not kept in the repository: it comes from Bitstream Vera (ttf-bitstream-vera
# on Debian); point VERA_BOLD at VeraBd.ttf elsewhere.
VERA_BOLD ?= /usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf

all: Demo.csd res/Vera-Bold.ttf

Demo.csd: res/Demo.csd
	cp $< $@

res/Vera-Bold.ttf: $(VERA_BOLD)
	cp $< $@

else

# Rack 2 refuses a manifest whose version does not start with "2.", and its objects must not mix
# with a v1 build's. So the Rack 2 plug-in is built in a folder of its own, which holds what it
# packages: the sources (linked), the art (copied) and the manifest with its major version set to 2.
# The targets are plugin.mk's own; `make dist` leaves the .vcvplugin package in dist/ here too.
RACK2_STAGE := build-rack2
# A Windows build (CC and CXX set to MinGW-w64's) keeps its objects apart from the Linux one's.
include $(RACK_DIR)/arch.mk
ifdef ARCH_WIN
RACK2_STAGE := build-rack2-win
endif
RACK2_MAKE_ARGS = -C $(RACK2_STAGE) -f $(CURDIR)/Makefile RACK2_STAGE_BUILD=yes \
	RACK_DIR=$(abspath $(RACK_DIR))

all: rack2-stage
	$(MAKE) $(RACK2_MAKE_ARGS) all

dist install: rack2-stage
	$(MAKE) $(RACK2_MAKE_ARGS) $@
	rm -rf dist
	cp -r $(RACK2_STAGE)/dist dist

dep: rack2-stage
	$(MAKE) $(RACK2_MAKE_ARGS) dep

clean:
	rm -rf $(RACK2_STAGE) dist

rack2-stage: $(RACK2_STAGE)/plugin.json
	ln -sfn ../src $(RACK2_STAGE)/src
	rm -rf $(RACK2_STAGE)/res
	cp -r res $(RACK2_STAGE)/res

$(RACK2_STAGE)/plugin.json: plugin.json
	mkdir -p $(@D)
	jq '.version |= sub("^[0-9]+"; "2")' $< > $@

.PHONY: all dist install dep clean rack2-stage
.DEFAULT_GOAL := all

endif

ifdef CARRIES_CSOUND
ifneq ($(CSOUND_LIBRARIES),)
# One run of dep/Makefile builds both; the + hands it make's job slots.
$(word 2,$(CSOUND_LIBRARIES)): $(word 1,$(CSOUND_LIBRARIES))
$(word 1,$(CSOUND_LIBRARIES)):
	+$(CSOUND_DEP_MAKE)

# Csound's headers come with its build.
$(OBJECTS) $(TRIAL_MAIN): | $(CSOUND_LIBRARIES)
endif

ifdef ARCH_WIN
# Csound's headers mark its functions dllexport, which turns off the linker's export of every
# other symbol: Rack's init is named in a file of exports, which plugin.mk's link rule passes on
# with the other prerequisites (and no other program linked with LDFLAGS gets).
plugin.dll: $(VELLORA_DIR)src/plugin.def
endif

build/dep/glibc-floor.c.o: $(VELLORA_DIR)dep/glibc-floor.c
	@mkdir -p $(@D)
	$(CC) $(CFLAGS) -DGLIBC_FLOOR_SHIM -c -o $@ $<

build/dep/glibc-floor-program.c.o: $(VELLORA_DIR)dep/glibc-floor-program.c
	@mkdir -p $(@D)
	$(CC) $(CFLAGS) -DGLIBC_FLOOR_SHIM -c -o $@ $<
endif

ifndef PLAYER_STAGE_BUILD
ifeq ($(wildcard $(RACK_DIR)/include/window/Window.hpp),)
PLAYER_STAGE := build-player
PLAYER_MAJOR := 1
else
PLAYER_STAGE := build-player-rack2
PLAYER_MAJOR := 2
include $(RACK_DIR)/arch.mk
ifdef ARCH_WIN
PLAYER_STAGE := build-player-rack2-win
endif
endif
PLAYER_MAKE_ARGS = -C $(PLAYER_STAGE) -f $(CURDIR)/Makefile PLAYER_STAGE_BUILD=yes \
	RACK_DIR=$(abspath $(RACK_DIR))

player: player-stage
	$(MAKE) $(PLAYER_MAKE_ARGS) all

player-dist: player-stage
	$(MAKE) $(PLAYER_MAKE_ARGS) dist

PLAYER_FONT ?= /usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf

player-stage:
	mkdir -p $(PLAYER_STAGE)
	jq '.version |= sub("^[0-9]+"; "$(PLAYER_MAJOR)")' player.json > $(PLAYER_STAGE)/plugin.json
	ln -sfn ../src $(PLAYER_STAGE)/src
	rm -rf $(PLAYER_STAGE)/res
	mkdir -p $(PLAYER_STAGE)/res
	cp res/VelloraRack.svg res/Port.svg res/Screw.svg res/LICENSE-Csound.txt $(PLAYER_STAGE)/res/
	cp $(PLAYER_FONT) $(PLAYER_STAGE)/res/Vera-Bold.ttf
	# The Examples of the player's menu; the Demo's and its picture's links become copies.
	rm -rf $(PLAYER_STAGE)/examples
	cp -RL examples $(PLAYER_STAGE)/examples

.PHONY: player player-dist player-stage
endif
