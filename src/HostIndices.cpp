/*
 * Sorts controls by the host list they belong to and numbers each list separately from 0.
 */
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

std::vector<int> velloraIndicesInLineOrder(const std::vector<VelloraControl>& controls) {
    int counts[SLOT_KINDS] = {};
    std::vector<int> indices;
    for (const VelloraControl& control : controls) {
        VelloraSlotKind kind = velloraSlotKind(control);
        // SLOT_KINDS is one past the end of counts, so it must not index it; input, parameter,
        // input gives 0, 0, 1.
        indices.push_back(kind == SLOT_KINDS ? -1 : counts[kind]++);
    }
    return indices;
}
