// Which of the host's lists a control takes an index in: parameters, inputs, outputs or lights.
// Both modules and the panel builder count indices by these kinds.
#pragma once
#include "InstrumentDescription.hpp"

#include <vector>

enum VelloraSlotKind { SLOT_PARAMETER, SLOT_INPUT, SLOT_OUTPUT, SLOT_LIGHT, SLOT_KINDS };

/// The kind of host index a control takes, or SLOT_KINDS for a control that takes none.
VelloraSlotKind velloraSlotKind(const VelloraControl& control);

/// Per control, its host index among the controls of its kind counted in line order, or -1 for a
/// control that has none: the per-folder module's indices, which its panel counts the same way.
std::vector<int> velloraIndicesInLineOrder(const std::vector<VelloraControl>& controls);
