// Where Rack v1 and Rack 2 differ for the player's MIDI input: the driver list, the message's
// size and timestamp, the frame being processed.
#pragma once
#include "../HostDifferences.hpp"
#include "../MidiRing.hpp"

#include <cstdint>
#include <string>
#include <vector>

#ifdef VELLORA_RACK2
typedef const midi::Message& VelloraHostMidiMessage;
#else
typedef midi::Message VelloraHostMidiMessage;
#endif

/// The registered MIDI drivers, in Rack's order.
inline std::vector<int> velloraMidiDriverIds(midi::Port& port) {
#ifdef VELLORA_RACK2
    (void)port;
    return midi::getDriverIds();
#else
    return port.getDriverIds();
#endif
}

inline std::string velloraMidiDriverName(midi::Port& port, int driverId) {
#ifdef VELLORA_RACK2
    (void)port;
    midi::Driver* driver = midi::getDriver(driverId);
    return driver ? driver->getName() : std::string();
#else
    return port.getDriverName(driverId);
#endif
}

/// The message as the ring holds it; size 0 for one that it cannot hold (system exclusive).
inline VelloraMidiMessage velloraRingMessage(VelloraHostMidiMessage message) {
    VelloraMidiMessage held;
#ifdef VELLORA_RACK2
    const int size = message.getSize();
    held.frame = message.getFrame();
#else
    const int size = message.size;
#endif
    if (size < 1 || size > 3)
        return held;
    held.size = (uint8_t)size;
    for (int i = 0; i < size; ++i)
        held.bytes[i] = message.bytes[i];
    return held;
}

/// The engine frame being processed: Rack 2 stamps each message with the frame it is meant for;
/// Rack v1 passes messages on as they come, so every message is due.
inline int64_t velloraProcessFrame(const engine::Module::ProcessArgs& args) {
#ifdef VELLORA_RACK2
    return args.frame;
#else
    (void)args;
    return INT64_MAX;
#endif
}
