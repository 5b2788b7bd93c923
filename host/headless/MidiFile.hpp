// Standard MIDI Files (format 0 and 1) read into the channel messages they play, in time order,
// with their times in seconds through the file's tempo map. The file comes from outside: every
// length is checked against what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace headless {

struct TimedMidiMessage {
    /// From the start of the file.
    double seconds;
    /// 1 to 3 bytes, status first; running status resolved.
    uint8_t bytes[3];
    uint8_t size;
};

/// Why a file cannot be read, in a few words ("no MThd header").
struct MidiFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The channel messages of the file held in `data`, ordered by time (ties in file order, track
/// by track); meta events and system exclusive messages are read past. Throws MidiFileError.
std::vector<TimedMidiMessage> parseMidiFile(const uint8_t* data, size_t size);

/// Files larger than this are refused before they are read.
constexpr size_t maxMidiFileBytes = 16u << 20;

/// Reads the file at `path` and parses it. Throws RunError "PATH: reason".
std::vector<TimedMidiMessage> readMidiFile(const std::string& path);

} // namespace headless
