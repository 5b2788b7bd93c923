/*
 * Encodes binary data as text and voltages as a WAV file, both in memory. libsndfile writes
 * through file-like calls, so five callbacks give it a MemoryFile, a byte string with a position,
 * reached through the pointer passed to sf_open_virtual. wavForListening scales and interleaves
 * the samples, lets the library write them, and takes the string once the handle is closed.
 */
#include "MediaEncoding.hpp"

#include "Errors.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace headless {

std::string base64(const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    result.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Adding to i instead of subtracting from size() keeps the test right for inputs under two
    // bytes, where an unsigned difference would wrap.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned triple = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0})
            result += alphabet[(triple >> shift) & 63];
    }
    const size_t left = bytes.size() - i;
    if (left > 0) {
        // Missing bytes count as zero bits and "=" marks them: the single byte "M" (0x4D) gives
        // the indices 19 and 16, so "TQ==", while "Ma" gives "TWE=".
        unsigned triple = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2)
            triple |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        result += alphabet[(triple >> 18) & 63];
        result += alphabet[(triple >> 12) & 63];
        result += left == 2 ? alphabet[(triple >> 6) & 63] : '=';
        result += '=';
    }
    return result;
}

namespace {

/// libsndfile's virtual file: a string that grows as the library writes and seeks.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* data) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(data)->bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    sf_count_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? file->position
                                           : static_cast<sf_count_t>(file->bytes.size());
    // The position may lie past the end: a read there gets nothing, and a write fills the gap with
    // zero bytes.
    file->position = std::max<sf_count_t>(0, base + offset);
    return file->position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    const sf_count_t available =
        std::max<sf_count_t>(0, static_cast<sf_count_t>(file->bytes.size()) - file->position);
    const sf_count_t got = std::min(count, available);
    std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(got));
    file->position += got;
    return got;
}

sf_count_t memoryWrite(const void* source, sf_count_t count, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    const size_t end = static_cast<size_t>(file->position + count);
    // Grows only when the write passes the end, so going back to overwrite header bytes leaves the
    // audio after them in place.
    if (file->bytes.size() < end)
        file->bytes.resize(end);
    std::memcpy(&file->bytes[static_cast<size_t>(file->position)], source,
                static_cast<size_t>(count));
    file->position += count;
    return count;
}

sf_count_t memoryTell(void* data) {
    return static_cast<MemoryFile*>(data)->position;
}

} // namespace

std::string wavForListening(const std::vector<std::vector<float>>& channels, int rate) {
    MemoryFile memory;
    SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file)
        throw RunError(std::string("cannot encode the report's audio: ") + sf_strerror(nullptr));
    // The first channel sets the length; the others must hold at least as many samples.
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (size_t c = 0; c < channels.size(); c++)
        for (size_t f = 0; f < frames; f++) {
            // 5 V becomes 0.5 and 12 V is clipped to 1; NaN and infinities become silence.
            const float value = channels[c][f] / listeningFullScale;
            interleaved[f * channels.size() + c] =
                std::isfinite(value) ? std::min(1.f, std::max(-1.f, value)) : 0.f;
        }
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // Closing lets libsndfile complete the header with the final sizes, so the bytes are taken
    // only afterwards.
    sf_close(file);
    return memory.bytes;
}

} // namespace headless
