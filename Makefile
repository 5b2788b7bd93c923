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
# Debian's and most other packages install the headers as <csound/csound.hpp>.
CSOUND_INCLUDE ?= /usr/include
FLAGS += -I$(CSOUND_INCLUDE)

# Both plug-ins carry Csound: lib/ beside plugin.so holds Debian's libcsound64 under a soname of
# our own, its opcode libraries and its licence (scripts/bundle-csound.sh says why), and plugin.so
# links that copy through RUNPATH $ORIGIN/lib.
BUNDLE_CSOUND := $(VELLORA_DIR)scripts/bundle-csound.sh
CSOUND_SONAME := $(shell $(BUNDLE_CSOUND) --soname)
ifeq ($(CSOUND_SONAME),)
$(error $(BUNDLE_CSOUND) names no Csound: install libcsound64-dev)
endif
LDFLAGS += -Llib -l:$(CSOUND_SONAME) -Wl,-rpath,'$$ORIGIN/lib'
endif

# `make player` builds the player plug-in (player.json) in a folder of its own, build-player/
# (build-player-rack2/ against a Rack 2 SDK), from the same sources with the player's entry.
ifdef PLAYER_STAGE_BUILD

SOURCES += $(filter-out src/plugin.cpp src/VelloraRackModule.cpp, $(wildcard src/*.cpp))
SOURCES += $(wildcard src/player/*.cpp)
DISTRIBUTABLES += res lib
include $(RACK_DIR)/plugin.mk

else ifdef BUILD_HERE

SOURCES += $(wildcard src/*.cpp)

# The module loads <slug>.csd from the plug-in's root, so the instrument travels there and not in
# res/ as well; plugin.mk adds plugin.json itself. The font is listed by name because `all` makes it.
DISTRIBUTABLES += $(filter-out res/%.csd res/Vera-Bold.ttf, $(wildcard res/*)) res/Vera-Bold.ttf
DISTRIBUTABLES += Demo.csd lib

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
RACK2_MAKE_ARGS = -C $(RACK2_STAGE) -f $(CURDIR)/Makefile RACK2_STAGE_BUILD=yes \
	RACK_DIR=$(abspath $(RACK_DIR))

all: rack2-stage
	$(MAKE) $(RACK2_MAKE_ARGS) all

dist install: rack2-stage
	$(MAKE) $(RACK2_MAKE_ARGS) $@
	rm -rf dist
	cp -r $(RACK2_STAGE)/dist dist

clean:
	rm -rf $(RACK2_STAGE) dist

rack2-stage: $(RACK2_STAGE)/plugin.json
	ln -sfn ../src $(RACK2_STAGE)/src
	rm -rf $(RACK2_STAGE)/res
	cp -r res $(RACK2_STAGE)/res

$(RACK2_STAGE)/plugin.json: plugin.json
	mkdir -p $(@D)
	jq '.version |= sub("^[0-9]+"; "2")' $< > $@

.PHONY: all dist install clean rack2-stage
.DEFAULT_GOAL := all

endif

ifdef CARRIES_CSOUND
$(TARGET): | lib/$(CSOUND_SONAME)

lib/$(CSOUND_SONAME): $(BUNDLE_CSOUND)
	$(BUNDLE_CSOUND) .

clean: clean-csound

clean-csound:
	rm -rf lib

.PHONY: clean-csound
endif

ifndef PLAYER_STAGE_BUILD
ifeq ($(wildcard $(RACK_DIR)/include/window/Window.hpp),)
PLAYER_STAGE := build-player
PLAYER_MAJOR := 1
else
PLAYER_STAGE := build-player-rack2
PLAYER_MAJOR := 2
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
	cp res/VelloraRack.svg res/Port.svg res/Screw.svg $(PLAYER_STAGE)/res/
	cp $(PLAYER_FONT) $(PLAYER_STAGE)/res/Vera-Bold.ttf

.PHONY: player player-dist player-stage
endif
