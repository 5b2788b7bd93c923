/*
 * Reads one channel of a sound file into memory and writes interleaved float blocks to a new file,
 * both through libsndfile, with failures thrown as RunError. A WavWriter takes its blocks in order
 * and is then closed. Its destructor closes a file left open but drops the error, so call close to
 * learn whether the file is complete.
 */
#include "AudioFiles.hpp"

#include "Errors.hpp"

namespace headless {

AudioFile readFirstChannel(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw RunError(path + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        throw RunError(path + ": no channels or no sample rate");
    }

    AudioFile result;
    result.rate = info.samplerate;
    result.channels = info.channels;
    std::vector<float> block(4096 * static_cast<size_t>(info.channels));
    sf_count_t frames = 0;
    while ((frames = sf_readf_float(file, block.data(), 4096)) > 0)
        for (sf_count_t f = 0; f < frames; f++)
            result.samples.push_back(block[f * info.channels]);
    // A read gives 0 frames at the end and on failure alike, so the error is asked for, before
    // sf_close frees the handle.
    int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR)
        throw RunError(path + ": " + sf_error_number(error));
    return result;
}

WavWriter::WavWriter(const std::string& path, int channels, int rate)
    : path_(path), channels_(channels) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_)
        throw RunError(path + ": cannot write: " + sf_strerror(nullptr));
    // A plain WAV unless the data outgrows what its header can count.
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
    if (file_)
        sf_close(file_);
}

void WavWriter::write(const std::vector<float>& interleaved) {
    sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels_;
    if (sf_writef_float(file_, interleaved.data(), frames) != frames)
        throw RunError(path_ + ": " + sf_strerror(file_));
}

void WavWriter::close() {
    if (!file_)
        return;
    int error = sf_close(file_);
    // Cleared before the throw, so that the destructor does not close the handle again.
    file_ = nullptr;
    if (error != 0)
        throw RunError(path_ + ": " + sf_error_number(error));
}

} // namespace headless
