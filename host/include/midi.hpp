// Rack v1's MIDI interface: messages, drivers and their devices, and the ports through which a
// module subscribes to a device. The stand-in registers one driver of its own
// (standin/MidiSource.hpp); real Rack registers its system drivers.
#pragma once

#include <common.hpp>

#include <set>

namespace rack {
namespace midi {

struct Message {
    uint8_t size = 3;
    uint8_t bytes[3] = {};

    void setSize(uint8_t size) { this->size = size; }
    uint8_t getChannel() { return bytes[0] & 0xf; }
    void setChannel(uint8_t channel) { bytes[0] = (bytes[0] & 0xf0) | (channel & 0xf); }
    uint8_t getStatus() { return bytes[0] >> 4; }
    void setStatus(uint8_t status) { bytes[0] = (bytes[0] & 0xf) | (status << 4); }
    uint8_t getNote() { return bytes[1]; }
    void setNote(uint8_t note) { bytes[1] = note & 0x7f; }
    uint8_t getValue() { return bytes[2]; }
    void setValue(uint8_t value) { bytes[2] = value & 0x7f; }
};

struct InputDevice;
struct Input;

/** One MIDI system (ALSA, JACK...) with its devices. */
struct Driver {
    virtual ~Driver() {}
    virtual std::string getName() { return ""; }
    virtual std::vector<int> getInputDeviceIds() { return {}; }
    virtual std::string getInputDeviceName(int deviceId) { return ""; }
    /** Subscribes `input` to the device and returns it; null when there is no such device. */
    virtual InputDevice* subscribeInput(int deviceId, Input* input) { return NULL; }
    virtual void unsubscribeInput(int deviceId, Input* input) {}
};

struct Device {
    virtual ~Device() {}
};

struct InputDevice : Device {
    /** Not owned. */
    std::set<Input*> subscribed;
    void subscribe(Input* input);
    void unsubscribe(Input* input);
    /** Passes the message to each subscribed input whose channel it matches (-1 takes every
     * channel; system messages reach every input). */
    void onMessage(Message message);
};

struct Port {
    int driverId = -1;
    int deviceId = -1;
    /** The channel an input keeps, zero-based; -1 for all of them. */
    int channel = -1;
    /** Not owned. */
    Driver* driver = NULL;

    virtual ~Port() {}

    std::vector<int> getDriverIds();
    std::string getDriverName(int driverId);
    /** Leaves the device, then takes the driver with that id, or none when there is none. */
    void setDriverId(int driverId);

    virtual std::vector<int> getDeviceIds() = 0;
    virtual std::string getDeviceName(int deviceId) = 0;
    virtual void setDeviceId(int deviceId) = 0;

    virtual std::vector<int> getChannels() = 0;
    /** "All channels", or "Channel 1" to "Channel 16". */
    std::string getChannelName(int channel);
    void setChannel(int channel);

    /** "driver", "deviceName" (when it has a device) and "channel". */
    json_t* toJson();
    /** Sets what is there: the driver, the device of that name, the channel. */
    void fromJson(json_t* rootJ);
};

struct Input : Port {
    /** Not owned. */
    InputDevice* inputDevice = NULL;

    /** Starts on the first driver, with no device and all channels. */
    Input();
    ~Input();

    void reset();
    std::vector<int> getDeviceIds() override;
    std::string getDeviceName(int deviceId) override;
    void setDeviceId(int deviceId) override;
    /** -1, then 0 to 15. */
    std::vector<int> getChannels() override;

    /** Called on the device's thread for every message that passes the channel. */
    virtual void onMessage(Message message) {}
};

/** Registers a driver under `driverId`. Takes ownership. */
void addDriver(int driverId, Driver* driver);

} // namespace midi
} // namespace rack
