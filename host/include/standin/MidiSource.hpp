// The stand-in's own MIDI driver, through which a program plays messages into modules' MIDI
// inputs (rack-headless plays a MIDI file this way).
#pragma once

#include <midi.hpp>

#include <cstddef>

namespace standin {

/** The driver's id. It is registered before any other, so a new midi::Input starts on it, as an
 * input in Rack starts on Rack's first driver. It has one input device, id 0. */
const int MIDI_DRIVER_ID = 0;

/** Passes `message` to the inputs subscribed to the driver's device, on the calling thread. */
void sendMidi(const rack::midi::Message& message);

/** Subscribes every midi::Input that exists to the driver's device, as a user choosing it in
 * each module's menu. Returns how many inputs there are. */
std::size_t connectMidiInputs();

} // namespace standin
