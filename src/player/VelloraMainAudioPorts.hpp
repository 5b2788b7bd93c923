// The ports the player adds for Csound's own audio, so that a file that sends its sound with out,
// outs or outch (and reads it with in, ins or inch) plays as it is: placed and labelled at the
// foot of the panel, since no line of the file describes them.
#pragma once
#include "../InstrumentDescription.hpp"

#include <string>
#include <vector>

/// The label of Csound's channel `channel` (from 1) of `count`: "L" and "R" for two, else
/// "OUT n" (or "IN n"), and "OUT" (or "IN") alone for one.
std::string velloraMainAudioLabel(bool input, int channel, int count);

/// Appends to `controls` one output per channel of Csound's own output (`outputs`, at most 16)
/// when no control is a cvoutput, and one input per channel of its input (`inputs`, at most 16)
/// when none is a cvinput, each with a label above it, laid out on a panel `width` wide.
void velloraAddMainAudioPorts(std::vector<VelloraControl>& controls, int outputs, int inputs,
                              int width);
