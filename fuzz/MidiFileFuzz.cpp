// Feeds arbitrary bytes to the Standard MIDI File reader and checks what comes back: channel
// messages of a status byte and its data bytes, at finite times that never go backwards.
#include <MidiFile.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* invariant) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<headless::TimedMidiMessage> messages;
    try {
        messages = headless::parseMidiFile(data, size);
    } catch (const headless::MidiFileError&) {
        return 0;
    }
    double last = 0.0;
    for (const headless::TimedMidiMessage& message : messages) {
        require(std::isfinite(message.seconds) && message.seconds >= last, "times in order");
        last = message.seconds;
        require(message.size >= 2 && message.size <= 3, "a status and one or two data bytes");
        require(message.bytes[0] >= 0x80 && message.bytes[0] < 0xf0, "a channel status first");
        for (int i = 1; i < message.size; ++i)
            require(message.bytes[i] < 0x80, "data bytes below 0x80");
    }
    return 0;
}
