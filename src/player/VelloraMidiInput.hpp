// The player's MIDI input: a port of Rack's MIDI (driver, device and channel, saved in the patch)
// whose messages wait in a fixed ring until the control period that they arrived in, which hands
// them to Csound.
#pragma once
#include "../CsoundInstrument.hpp"
#include "../MidiRing.hpp"
#include "MidiHostDifferences.hpp"

#include <cstdint>

struct VelloraMidiInput : midi::Input {
    /// The driver's thread, or the engine thread for a loopback device: queues the message.
    void onMessage(VelloraHostMidiMessage message) override;

    /// The engine thread, at every sample outside a period (so at each period boundary):
    /// with `instrument` at the end of its period, moves the messages due by `frame` into it for
    /// the period it performs next, as many as it has room for; the rest wait. Without an
    /// instrument, or one that no longer plays, drops them, so that nothing stale plays later.
    /// Neither locks nor allocates.
    void passTo(VelloraCsoundInstrument* instrument, int64_t frame);

    /// Takes a saved choice from a patch: members of the wrong type, and channels outside -1..15,
    /// are left out rather than handed to Rack, which would read a missing device name as null.
    void fromPatch(json_t* midiJ);

private:
    VelloraMidiRing ring;
};
