/*
 * Builds the Csound instruments that the benchmarks run, writes them where a module will look for
 * them, and silences and times the runs. The two voice builders assemble their text from the same
 * widget and orchestra constants. PluginFolder stores such text in a temporary folder and points
 * the global pluginInstance at it. PluginFolder and QuietOutput both change process-wide state in
 * the constructor and put the saved value back in the destructor, so nested objects must end in
 * reverse order of creation.
 */
#include "BenchSupport.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace bench {

namespace {
void discardMessage(CSOUND*, int, const char*, va_list) {}
} // namespace

void setUpBareCsound(Csound& csound, float sampleRate) {
    // Set first, so that messages caused by the option calls below are dropped as well.
    csound.SetMessageCallback(discardMessage);
    csound.SetOption("-n");
    csound.SetOption("-d");
    csound.SetHostImplementedAudioIO(1, 0);
    // The option overrides the orchestra's own sr line, so the same file can run at another rate;
    // 44100 becomes --sample-rate=44100.000000.
    const std::string rate = "--sample-rate=" + std::to_string(sampleRate);
    csound.SetOption(rate.c_str());
}

namespace fs = std::filesystem;

namespace {

const char* const SLUG = "Bench";

// polyVoiceInstrument finds pieces of this text by their exact spelling, so a change to the form
// colour or to the fm and out channels must be made there too.
const char* const VOICE_WIDGETS =
    "form size(180, 380), colour(36, 41, 48, 255)\n"
    "rslider bounds(10, 20, 50, 66), channel(\"pitch\"), range(20, 2000, 220, 1, 0.01), "
    "text(\"PITCH\")\n"
    "rslider bounds(65, 20, 50, 66), channel(\"cutoff\"), range(50, 12000, 1800, 1, 1), "
    "text(\"CUTOFF\")\n"
    "rslider bounds(120, 20, 50, 66), channel(\"resonance\"), range(0, 0.95, 0.4, 1, 0.01), "
    "text(\"RESO\")\n"
    "rslider bounds(10, 100, 50, 66), channel(\"level\"), range(0, 1, 0.5, 1, 0.01), "
    "text(\"LEVEL\")\n"
    "light bounds(80, 120, 12, 12), channel(\"glow\"), colour(255, 140, 26, 255)\n"
    "cvinput bounds(20, 330, 25, 25), channel(\"fm\")\n"
    "cvoutput bounds(130, 330, 25, 25), channel(\"out\")\n";

const char* const VOICE_ORCHESTRA = R"(<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = KSMPS
nchnls = 1
0dbfs = 1

gisaw ftgen 1, 0, 4096, 7, -1, 4096, 1

instr 1
    kpitch chnget "pitch"
    kcutoff chnget "cutoff"
    kresonance chnget "resonance"
    klevel chnget "level"
    afm chnget "fm"
    aosc poscil klevel, kpitch * (1 + afm * 0.1), gisaw
    afiltered moogvcf aosc, kcutoff, kresonance
    chnset afiltered, "out"
    kglow rms afiltered
    chnset kglow, "glow"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
)";

/// The same voice as one fractional instance per channel: each voice does what instrument 1 does.
const char* const POLY_VOICE = R"(instr Voice
    iv = p4
    kpitch chnget "pitch"
    kcutoff chnget "cutoff"
    kresonance chnget "resonance"
    klevel chnget "level"
    afm chnget sprintf("fm%d", iv)
    aosc poscil klevel, kpitch * (1 + afm * 0.1), gisaw
    afiltered moogvcf aosc, kcutoff, kresonance
    chnset afiltered, sprintf("out%d", iv)
    kglow rms afiltered
    chnset kglow, "glow"
endin
)";

} // namespace

std::string polyVoiceInstrument(int ksmps) {
    std::string text = VOICE_WIDGETS;
    // The count is the length of the searched string: 23 here, then 13 and 14 for the two
    // channels. If a string is no longer found, replace gets npos and throws std::out_of_range.
    text.replace(text.find("colour(36, 41, 48, 255)"), 23,
                 "colour(36, 41, 48, 255), voice(\"Voice\")");
    text.replace(text.find("channel(\"fm\")"), 13, "channel(\"fm\"), poly(16)");
    text.replace(text.find("channel(\"out\")"), 14, "channel(\"out\"), poly(16)");
    std::string orchestra = VOICE_ORCHESTRA;
    orchestra.replace(orchestra.find("KSMPS"), 5, std::to_string(ksmps));
    // Only the voices play: the score keeps the performance going without an instrument of its
    // own, so that each voice costs Csound what the mono voice does.
    const std::string::size_type start = orchestra.find("instr 1\n");
    // The 6 covers endin and its newline, so all of instrument 1 is cut while the gisaw table
    // above it stays for the voices.
    const std::string::size_type end = orchestra.find("endin\n", start) + 6;
    orchestra.replace(start, end - start, POLY_VOICE);
    orchestra.replace(orchestra.find("i1 0 z"), 6, "f0 z");
    return text + orchestra;
}

std::string voiceInstrument(int ksmps, int labels, int extraKnobs) {
    std::string text;
    for (int i = 0; i < labels; ++i) {
        // The modulo keeps labels on the 380-high form: label 359 ends at 371, and label 360
        // starts again at 0.
        text += "label bounds(0, " + std::to_string(i % 360) + ", 40, 12), text(\"L\")\n";
    }
    for (int i = 0; i < extraKnobs; ++i) {
        text += "rslider bounds(0, " + std::to_string(i % 300) + ", 40, 60), channel(\"extra" +
                std::to_string(i) + "\"), range(0, 1, 0.5, 1, 0.01)\n";
    }
    text += VOICE_WIDGETS;
    std::string orchestra = VOICE_ORCHESTRA;
    orchestra.replace(orchestra.find("KSMPS"), 5, std::to_string(ksmps));
    return text + orchestra;
}

PluginFolder::PluginFolder(const std::string& instrumentText) : savedPlugin(pluginInstance) {
    std::string pattern = (fs::temp_directory_path() / "vellora-bench-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, hence the writable buffer; afterwards pattern
    // holds the real folder name.
    if (!mkdtemp(&pattern[0])) {
        throw std::runtime_error("cannot make a folder under " + pattern);
    }
    plugin.path = pattern;
    plugin.slug = SLUG;
    fs::create_directory(fs::path(plugin.path) / "res");
    for (const fs::directory_entry& asset :
         fs::directory_iterator(fs::path(VELLORA_SOURCE_DIR) / "res")) {
        // Links suffice for the assets, and remove_all later deletes the links without following
        // them into the source tree.
        fs::create_symlink(asset.path(), fs::path(plugin.path) / "res" / asset.path().filename());
    }
    setInstrument(instrumentText);
    pluginInstance = &plugin;
}

PluginFolder::~PluginFolder() {
    pluginInstance = savedPlugin;
    std::error_code ignored;
    fs::remove_all(plugin.path, ignored);
}

void PluginFolder::setInstrument(const std::string& instrumentText) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // module or a bare Csound reads it.
    std::ofstream(instrumentPath(), std::ios::binary) << instrumentText;
}

std::string PluginFolder::instrumentPath() const {
    return plugin.path + "/" + plugin.slug + ".csd";
}

QuietOutput::QuietOutput() {
    // Text still buffered belongs to the real output, so it is flushed before the descriptors are
    // switched.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = dup(1);
    savedErr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
}

QuietOutput::~QuietOutput() {
    // Whatever was buffered while quiet is flushed to /dev/null first; otherwise it would appear
    // after the restore.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double elapsedNs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - since)
        .count();
}

} // namespace bench
