// Feeds arbitrary bytes to the widget-section scanner as an instrument file and checks the shape
// of every record: the module and the panel index bounds and range without checking their length.
#include "InstrumentDescription.hpp"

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
    const std::vector<VelloraControl> controls =
        VelloraParser::getVelloraControlVector(file.write(data, size));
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
    return 0;
}
