#pragma once

#include <common.hpp>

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
    /** Sets the channel count of a connected port (0 counts as 1) and clears the channels
     * dropped; a disconnected port stays disconnected. */
    void setChannels(int channels) {
        if (this->channels == 0)
            return;
        if (channels <= 0)
            channels = 1;
        if (channels > PORT_MAX_CHANNELS)
            channels = PORT_MAX_CHANNELS;
        for (int c = channels; c < this->channels; c++)
            voltages[c] = 0.f;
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
