/*
 * Matches controls to slots by channel name, with one list of names per kind as the only lasting
 * state. assign() goes over the controls twice: first to find slots already held, then to hand out
 * the rest and record their new names. toJson() and fromJson() carry the lists across a save, so
 * fromJson() must run before assign() for saved slots to be found.
 */
#include "VelloraSlotTable.hpp"

#include <map>

namespace {

const char* const KIND_KEYS[SLOT_KINDS] = {"parameters", "inputs", "outputs", "lights"};

} // namespace

VelloraSlotTable::VelloraSlotTable(const int capacities[SLOT_KINDS]) {
    for (int kind = 0; kind < SLOT_KINDS; ++kind)
        names[kind].assign(capacities[kind], std::string());
}

std::string VelloraSlotTable::keyOf(const std::string& channel, int occurrence) {
    // A control channel name never holds a newline, so the mark cannot meet a real name.
    return occurrence == 0 ? channel : channel + "\n" + std::to_string(occurrence);
}

VelloraSlotAssignment VelloraSlotTable::assign(const std::vector<VelloraControl>& controls) {
    VelloraSlotAssignment result;
    result.slotOfControl.assign(controls.size(), -1);
    result.isNewInSlot.assign(controls.size(), false);
    std::vector<std::string> keys(controls.size());
    std::vector<bool> taken[SLOT_KINDS];
    for (int kind = 0; kind < SLOT_KINDS; ++kind)
        taken[kind].assign(names[kind].size(), false);

    std::map<std::string, int> occurrences[SLOT_KINDS];
    // This pass must see every control before a slot is given out, or a new channel early in the
    // file could take one that a later channel holds.
    for (size_t i = 0; i < controls.size(); ++i) {
        VelloraSlotKind kind = velloraSlotKind(controls[i]);
        if (kind == SLOT_KINDS)
            continue;
        // The post-increment gives the first "freq" occurrence 0, hence its plain name, and the
        // second occurrence 1, so each looks for its own slot.
        keys[i] = keyOf(controls[i].channel, occurrences[kind][controls[i].channel]++);
        for (size_t slot = 0; slot < names[kind].size(); ++slot) {
            if (!names[kind][slot].empty() && names[kind][slot] == keys[i]) {
                result.slotOfControl[i] = (int)slot;
                taken[kind][slot] = true;
                break;
            }
        }
    }

    // With slots "a", "b" and one never used, a file naming b, c, d and e leaves b in slot 1, puts
    // c in 2 and d in 0 in place of a, and leaves e out.
    for (size_t i = 0; i < controls.size(); ++i) {
        VelloraSlotKind kind = velloraSlotKind(controls[i]);
        if (kind == SLOT_KINDS || result.slotOfControl[i] >= 0)
            continue;
        int chosen = -1;
        for (size_t slot = 0; slot < names[kind].size() && chosen < 0; ++slot)
            if (names[kind][slot].empty() && !taken[kind][slot])
                chosen = (int)slot;
        for (size_t slot = 0; slot < names[kind].size() && chosen < 0; ++slot)
            if (!taken[kind][slot])
                chosen = (int)slot;
        if (chosen < 0) {
            result.leftOut.push_back(controls[i].channel);
            continue;
        }
        names[kind][chosen] = keys[i];
        taken[kind][chosen] = true;
        result.slotOfControl[i] = chosen;
        result.isNewInSlot[i] = true;
    }
    return result;
}

json_t* VelloraSlotTable::toJson() const {
    json_t* tableJ = json_object();
    for (int kind = 0; kind < SLOT_KINDS; ++kind) {
        json_t* namesJ = json_array();
        for (const std::string& name : names[kind])
            json_array_append_new(namesJ, name.empty() ? json_null() : json_string(name.c_str()));
        json_object_set_new(tableJ, KIND_KEYS[kind], namesJ);
    }
    return tableJ;
}

void VelloraSlotTable::fromJson(json_t* tableJ) {
    for (int kind = 0; kind < SLOT_KINDS; ++kind) {
        json_t* namesJ = json_object_get(tableJ, KIND_KEYS[kind]);
        for (size_t slot = 0; slot < names[kind].size(); ++slot) {
            // Jansson returns NULL for a missing array or an index past its end, which is not a
            // string, so such slots become never used.
            json_t* nameJ = json_array_get(namesJ, slot);
            names[kind][slot] = json_is_string(nameJ) ? json_string_value(nameJ) : "";
        }
    }
}
