// Feeds arbitrary bytes to the widget-section scanner as an instrument file and checks the shape
// of every record: the module and the panel index bounds and range without checking their length.
// Then the queries that the module and the panel run on the list: channel names, numbered-channel
// collisions, the voice instrument, and the reader's limits.
#include "InstrumentDescription.hpp"
#include "PanelLimits.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const typeKeywords[] = {"slider",  "button", "checkbox", "groupbox", "form",
                                    "image",   "light",  "cvinput",  "cvoutput", "combobox",
                                    "cslider", "label",  "screw"};

void require(bool condition, const char* invariant) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

bool containsTypeKeyword(const std::string& type) {
    for (const char* keyword : typeKeywords) {
        if (type.find(keyword) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// An anonymous file in memory, rewritten for every input, so that runs leave nothing on disk.
// The scanner opens it by path like any instrument file.
class MemoryFile {
public:
    MemoryFile() : descriptor(memfd_create("instrument.csd", 0)) {
        require(descriptor >= 0, "memfd_create succeeds");
    }

    std::string write(const uint8_t* data, size_t size) {
        require(ftruncate(descriptor, 0) == 0, "ftruncate succeeds");
        size_t written = 0;
        while (written < size) {
            ssize_t n = pwrite(descriptor, data + written, size - written, written);
            require(n > 0, "pwrite succeeds");
            written += static_cast<size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(descriptor);
    }

private:
    int descriptor;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    const VelloraWidgetSection section = VelloraParser::readWidgetSection(file.write(data, size));
    const std::vector<VelloraControl>& controls = section.controls;
    require(controls.size() <= VELLORA_MAX_CONTROLS, "no more controls than the limit");
    require(section.lines.size() == controls.size(), "one line number per control");
    for (size_t i = 1; i < section.lines.size(); ++i) {
        require(section.lines[i] > section.lines[i - 1], "controls in line order");
    }
    for (const VelloraControl& control : controls) {
        require(control.bounds.size() == 4, "bounds holds exactly 4 elements");
        require(control.range.size() == 5, "range holds exactly 5 elements");
        require(!control.type.empty(), "type is not empty");
        require(containsTypeKeyword(control.type), "type contains a type keyword");
        require(control.type.find_first_of(" \n") == std::string::npos,
                "type is one word of one line");
    }
    require(VelloraParser::getNumberOfControlChannels(controls) <=
                static_cast<int>(controls.size()),
            "no more control channels than controls");
    for (const VelloraControl& input : VelloraParser::getAudioChannels(controls, "cvinput")) {
        require(input.type == "cvinput", "audio channels are of the requested type");
    }
    size_t numbered = 0;
    for (const VelloraControl& control : controls) {
        require(control.poly >= 0 && control.poly <= 16, "poly() within 0 to 16");
        const std::vector<std::string> names = VelloraParser::getChannelNames(control);
        require(names.size() == static_cast<size_t>(control.poly == 0 ? 1 : control.poly),
                "one channel name per voice");
        if (control.poly != 0) {
            numbered += names.size();
        }
    }
    // Each collision names one numbered channel and one other control that uses it.
    require(VelloraParser::getChannelCollisions(controls).size() <= numbered * controls.size(),
            "at most one collision per numbered channel and other control");
    const std::string voice = VelloraParser::getVoiceInstrument(controls);
    bool formNamesIt = voice.empty();
    for (const VelloraControl& control : controls) {
        formNamesIt = formNamesIt || (control.type == "form" && control.voice == voice);
    }
    require(formNamesIt, "the voice instrument is a form's voice()");
    return 0;
}
