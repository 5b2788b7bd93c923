#pragma once

#include <common.hpp>

#include <algorithm>

namespace rack {
namespace engine {

static const int PORT_MAX_CHANNELS = 16;

/** A jack's voltages, in volts, one per polyphonic channel. */
struct Port {
    float voltages[PORT_MAX_CHANNELS] = {};
    /** 0 when no cable is plugged in, else 1 to PORT_MAX_CHANNELS. */
    uint8_t channels = 0;

    void setVoltage(float voltage, int channel = 0) { voltages[channel] = voltage; }
    float getVoltage(int channel = 0) { return voltages[channel]; }
    /** Channel 0's voltage for a monophonic port, so that it reaches every channel. */
    float getPolyVoltage(int channel) {
        return isMonophonic() ? getVoltage(0) : getVoltage(channel);
    }
    /** normalVoltage when nothing is plugged in. */
    float getNormalVoltage(float normalVoltage, int channel = 0) {
        return isConnected() ? getVoltage(channel) : normalVoltage;
    }
    float* getVoltages(int firstChannel = 0) { return &voltages[firstChannel]; }
    float getVoltageSum() {
        float sum = 0.f;
        for (int c = 0; c < channels; c++)
            sum += voltages[c];
        return sum;
    }
    float getNormalPolyVoltage(float normalVoltage, int channel) {
        return isConnected() ? getPolyVoltage(channel) : normalVoltage;
    }
    /** Copies the first `channels` voltages into v. */
    void readVoltages(float* v) {
        for (int c = 0; c < channels; c++)
            v[c] = voltages[c];
    }
    /** Sets the first `channels` voltages from v; set the channel count first. */
    void writeVoltages(const float* v) {
        for (int c = 0; c < channels; c++)
            voltages[c] = v[c];
    }
    void clearVoltages() {
        for (int c = 0; c < channels; c++)
            voltages[c] = 0.f;
    }
    /** Sets the channel count of a connected port and clears the channels above it; 0 clears
     * every channel and leaves one. A disconnected port stays disconnected. */
    void setChannels(int channels) {
        if (this->channels == 0)
            return;
        // Rack takes any count: 17 leaves 17 channels, so the sums read past the voltages, and a
        // negative count clears memory before them. Counts are limited to 0..16 here.
        channels = std::max(0, std::min(channels, PORT_MAX_CHANNELS));
        int old = std::min(static_cast<int>(this->channels), PORT_MAX_CHANNELS);
        for (int c = channels; c < old; c++)
            voltages[c] = 0.f;
        if (channels == 0)
            channels = 1;
        this->channels = static_cast<uint8_t>(channels);
    }
    int getChannels() { return channels; }
    bool isConnected() { return channels > 0; }
    bool isMonophonic() { return channels == 1; }
    bool isPolyphonic() { return channels > 1; }
};

struct Output : Port {};

struct Input : Port {};

} // namespace engine
} // namespace rack
