/*
 * Turns the bytes of a Standard MIDI File into channel messages timed in seconds. readMidiFile
 * loads the file and puts its path before a parse error; parseMidiFile walks the chunks through
 * Reader, whose need() stops a read before it passes the end. readTrack adds each track's messages
 * and tempo events, stamped with absolute ticks, to two shared lists. Both lists have to be
 * complete and sorted before ticks become seconds, because a tempo event in one track also times
 * the messages of the others.
 */
#include "MidiFile.hpp"
#include "Errors.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace headless {

namespace {

/// Microseconds per quarter note until a tempo event says otherwise (120 beats per minute).
const uint32_t defaultTempo = 500000;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    bool done() const { return at_ == end_; }
    size_t left() const { return static_cast<size_t>(end_ - at_); }

    uint8_t byte() {
        need(1);
        return *at_++;
    }
    uint8_t peek() {
        need(1);
        return *at_;
    }
    uint32_t bigEndian(int bytes) {
        need(static_cast<size_t>(bytes));
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | *at_++;
        return value;
    }
    /// A variable-length quantity: at most four bytes, seven bits each.
    uint32_t quantity() {
        // The high bit of a byte means that another follows: 0x81 0x48 gives 1 << 7 | 0x48 = 200.
        // A fourth byte with that bit still set is refused.
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = byte();
            value = value << 7 | (b & 0x7f);
            if (!(b & 0x80))
                return value;
        }
        throw MidiFileError("a length or time longer than four bytes");
    }
    bool tag(const char* name) {
        need(4);
        return std::equal(name, name + 4, at_);
    }
    Reader part(size_t length) {
        // The returned reader ends after length bytes, so parsing inside it cannot run into the
        // next chunk, and this reader already stands behind it.
        need(length);
        Reader inside(at_, length);
        at_ += length;
        return inside;
    }
    void skip(size_t length) {
        need(length);
        at_ += length;
    }

private:
    void need(size_t bytes) const {
        if (left() < bytes)
            throw MidiFileError("the file ends inside a chunk or an event");
    }
    const uint8_t* at_;
    const uint8_t* end_;
};

struct TickedMessage {
    uint64_t tick;
    uint8_t bytes[3];
    uint8_t size;
};

struct TempoChange {
    uint64_t tick;
    uint32_t microsecondsPerQuarter;
};

/// Data bytes that follow a channel status.
int dataBytes(uint8_t status) {
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte. The low four bits are
    // the channel and do not matter here.
    const uint8_t kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

void readTrack(Reader track, std::vector<TickedMessage>* messages,
               std::vector<TempoChange>* tempos) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!track.done()) {
        // Times in a track are steps from the previous event, meta and exclusive events included,
        // so the sum is kept up before the kind of event is known.
        tick += track.quantity();
        // Only looked at, not consumed: under running status this is already the first data byte,
        // which the loop that fills the message has to read. After 90 3C 40, the bytes 00 3C 00
        // are a zero step and another 0x90 message.
        uint8_t status = track.peek();
        if (status == 0xff) {
            track.byte();
            const uint8_t type = track.byte();
            const uint32_t length = track.quantity();
            if (type == 0x2f)
                return;
            // A tempo event of another length is skipped by its stated length, like other meta
            // events, which leaves the reader at the next event.
            if (type == 0x51 && length == 3) {
                tempos->push_back({tick, track.bigEndian(3)});
            } else {
                track.skip(length);
            }
            continue;
        }
        if (status == 0xf0 || status == 0xf7) {
            track.byte();
            track.skip(track.quantity());
            continue;
        }
        if (status & 0x80) {
            if (status >= 0xf0)
                throw MidiFileError("a system message inside a track");
            running = track.byte();
        } else if (!running) {
            throw MidiFileError("a data byte where an event's status should be");
        }
        TickedMessage message = {tick, {running, 0, 0}, 1};
        for (int i = 0; i < dataBytes(running); ++i)
            message.bytes[message.size++] = track.byte() & 0x7f;
        messages->push_back(message);
    }
}

} // namespace

std::vector<TimedMidiMessage> parseMidiFile(const uint8_t* data, size_t size) {
    Reader file(data, size);
    if (file.left() < 4 || !file.tag("MThd"))
        throw MidiFileError("no MThd header (not a Standard MIDI File)");
    file.skip(4);
    const uint32_t headerLength = file.bigEndian(4);
    if (headerLength < 6)
        throw MidiFileError("a header shorter than 6 bytes");
    Reader header = file.part(headerLength);
    const uint32_t format = header.bigEndian(2);
    const uint32_t trackCount = header.bigEndian(2);
    const uint32_t division = header.bigEndian(2);
    if (format > 1)
        throw MidiFileError("format " + std::to_string(format) +
                            " (only formats 0 and 1 are played)");
    // With the top bit set, the low byte is the ticks per frame and becomes a divisor below, so it
    // is tested by itself.
    if ((division & 0x7fff) == 0 || ((division & 0x8000) && (division & 0xff) == 0))
        throw MidiFileError("a time division of zero");

    std::vector<TickedMessage> messages;
    std::vector<TempoChange> tempos;
    uint32_t tracks = 0;
    // What follows the last whole chunk (some writers pad files) is not read.
    while (file.left() >= 8 && tracks < trackCount) {
        const bool isTrack = file.left() >= 4 && file.tag("MTrk");
        file.skip(4);
        Reader chunk = file.part(file.bigEndian(4));
        // Chunks of other kinds are passed over and do not count towards trackCount.
        if (!isTrack)
            continue;
        readTrack(chunk, &messages, &tempos);
        ++tracks;
    }

    // Stable: messages at one tick keep their order in the file.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TickedMessage& a, const TickedMessage& b) { return a.tick < b.tick; });
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // SMPTE division: frames per second (negative, 29 meaning 29.97) times ticks per frame.
    double smpteSecondsPerTick = 0.0;
    if (division & 0x8000) {
        // Division 0xE728 has -25 in its high byte and 40 in its low byte: 25 frames of 40 ticks
        // make 0.001 s per tick.
        const int frames = -static_cast<int8_t>(division >> 8);
        const double rate = frames == 29 ? 29.97 : frames;
        if (rate <= 0)
            throw MidiFileError("an SMPTE division without frames per second");
        smpteSecondsPerTick = 1.0 / (rate * (division & 0xff));
    }
    const double ticksPerQuarter = division & 0x7fff;

    std::vector<TimedMidiMessage> timed;
    timed.reserve(messages.size());
    size_t nextTempo = 0;
    uint64_t lastTick = 0;
    double seconds = 0.0;
    uint32_t tempo = defaultTempo;
    for (const TickedMessage& message : messages) {
        if (smpteSecondsPerTick > 0) {
            seconds = static_cast<double>(message.tick) * smpteSecondsPerTick;
        } else {
            // Time is summed in stretches of constant tempo. With 480 ticks per quarter and a
            // change to 1000000 at tick 480, a message at tick 960 gets 0.5 s at the default tempo
            // plus 1 s at the new one, so 1.5 s. Both lists are sorted, so lastTick does not pass
            // the tick it is subtracted from and the unsigned differences cannot wrap.
            for (; nextTempo < tempos.size() && tempos[nextTempo].tick <= message.tick;
                 ++nextTempo) {
                seconds += static_cast<double>(tempos[nextTempo].tick - lastTick) * tempo /
                           1e6 / ticksPerQuarter;
                lastTick = tempos[nextTempo].tick;
                tempo = tempos[nextTempo].microsecondsPerQuarter;
            }
            seconds += static_cast<double>(message.tick - lastTick) * tempo / 1e6 /
                       ticksPerQuarter;
            lastTick = message.tick;
        }
        timed.push_back({seconds, {message.bytes[0], message.bytes[1], message.bytes[2]},
                         message.size});
    }
    return timed;
}

std::vector<TimedMidiMessage> readMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RunError(path + ": cannot open the MIDI file");
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0)
        throw RunError(path + ": cannot read the MIDI file");
    // Checked before the buffer is allocated; the cast keeps the value because negative lengths
    // are refused above.
    if (static_cast<uint64_t>(length) > maxMidiFileBytes)
        throw RunError(path + ": a MIDI file larger than 16 MiB");
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        throw RunError(path + ": cannot read the MIDI file");
    try {
        return parseMidiFile(bytes.data(), bytes.size());
    } catch (const MidiFileError& error) {
        throw RunError(path + ": " + error.what());
    }
}

} // namespace headless
