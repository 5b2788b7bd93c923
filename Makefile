# Builds the plug-in against a real Rack v1 SDK: put this folder in Rack's plugins/ folder (or set
# RACK_DIR to the SDK) and run `make`, `make dist` or `make install`. The CMake build is for
# everything here without a Rack.
RACK_DIR ?= ../..

# Debian's and most other packages install the headers as <csound/csound.hpp>.
CSOUND_INCLUDE ?= /usr/include
FLAGS += -I$(CSOUND_INCLUDE)
LDFLAGS += -lcsound64

SOURCES += $(wildcard src/*.cpp)

# The module loads <slug>.csd from the plug-in's root, so the instrument travels there and not in
# res/ as well; plugin.mk adds plugin.json itself. The font is listed by name because `all` makes it.
DISTRIBUTABLES += $(filter-out res/Demo.csd res/Vera-Bold.ttf, $(wildcard res/*)) res/Vera-Bold.ttf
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
