#include "HostIndices.hpp"

VelloraSlotKind velloraSlotKind(const VelloraControl& control) {
    if (control.isParameter)
        return SLOT_PARAMETER;
    if (control.isLight)
        return SLOT_LIGHT;
    if (control.type == "cvinput")
        return SLOT_INPUT;
    if (control.type == "cvoutput")
        return SLOT_OUTPUT;
    return SLOT_KINDS;
}
