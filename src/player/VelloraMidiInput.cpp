/*
 * Carries MIDI from the thread that receives it to Csound: onMessage() pushes into the ring, and
 * passTo() empties it on the engine thread up to a given frame. The port settings take a separate
 * path, through fromPatch(), which hands the base class a filtered copy.
 */
#include "VelloraMidiInput.hpp"

void VelloraMidiInput::onMessage(VelloraHostMidiMessage message) {
    VelloraMidiMessage held = velloraRingMessage(message);
    if (held.size > 0)
        ring.push(held);
}

void VelloraMidiInput::passTo(VelloraCsoundInstrument* instrument, int64_t frame) {
    const VelloraMidiMessage* message = ring.front();
    if (!message)
        return;
    const bool plays = instrument && instrument->status() == 0;
    if (plays && !instrument->periodFull())
        return;
    for (; message && message->frame <= frame; message = ring.front()) {
        // The message is popped only after the instrument has taken it, so one refused for lack of
        // room stays at the front and order is kept.
        if (plays && !instrument->queueMidi(message->bytes, message->size))
            return;
        ring.pop();
    }
}

void VelloraMidiInput::fromPatch(json_t* midiJ) {
    if (!json_is_object(midiJ))
        return;
    json_t* checked = json_object();
    json_t* driverJ = json_object_get(midiJ, "driver");
    if (json_is_integer(driverJ))
        json_object_set(checked, "driver", driverJ);
    json_t* deviceNameJ = json_object_get(midiJ, "deviceName");
    if (json_is_string(deviceNameJ))
        json_object_set(checked, "deviceName", deviceNameJ);
    json_t* channelJ = json_object_get(midiJ, "channel");
    if (json_is_integer(channelJ) && json_integer_value(channelJ) >= -1 &&
        json_integer_value(channelJ) <= 15)
        json_object_set(checked, "channel", channelJ);
    fromJson(checked);
    // Each json_object_set() took its own reference, so this frees the copy and leaves the patch's
    // values alive.
    json_decref(checked);
}
