// WAV files through libsndfile: one channel read whole, many channels written a block at a time.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace headless {

struct AudioFile {
    /// The first channel, as the file's sample values (1.0 = full scale).
    std::vector<float> samples;
    /// Hz.
    int rate = 0;
    int channels = 0;
};

/// Reads the first channel of any file libsndfile reads. Throws RunError naming the file.
AudioFile readFirstChannel(const std::string& path);

/// Writes a 32-bit float WAV file (RF64 if it outgrows 4 GB), one channel per column.
class WavWriter {
public:
    /// Throws RunError naming the file when it cannot be created.
    WavWriter(const std::string& path, int channels, int rate);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    /// Appends frames, interleaved: frame 0 of every channel, then frame 1... Throws RunError.
    void write(const std::vector<float>& interleaved);
    /// Finishes the file; throws RunError when it could not be completed.
    void close();

private:
    std::string path_;
    int channels_;
    SNDFILE* file_ = nullptr;
};

} // namespace headless
