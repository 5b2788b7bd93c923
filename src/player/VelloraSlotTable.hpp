// Which host slot each of an instrument's controls occupies in the player, whose numbers of
// parameters, ports and lights are fixed when it is made. Slots follow channel names from one
// file to the next, so that cables, knob values and MIDI mappings stay with their channel.
#pragma once
#include "../HostIndices.hpp"
#include "../InstrumentDescription.hpp"
#include "../plugin.hpp"

#include <string>
#include <vector>

/// Where one file's controls went.
struct VelloraSlotAssignment {
    /// Per control of the file, in line order: its slot, or -1 when it takes none or did not fit.
    std::vector<int> slotOfControl;
    /// Per control: it took a slot that no channel of its name held before.
    std::vector<bool> isNewInSlot;
    /// The channels that found no free slot, in line order.
    std::vector<std::string> leftOut;
};

/// Per kind, the channel name each slot was last given ("" for a slot never used). A slot keeps
/// its name after its channel has left the file, so that the channel finds it again when it
/// returns; such a slot is given to a new channel only once no never-used slot is left.
class VelloraSlotTable {
public:
    explicit VelloraSlotTable(const int capacities[SLOT_KINDS]);

    /// Places the controls: a channel that holds a slot of its kind keeps it; the others take,
    /// in line order, the lowest never-used slot, else the lowest slot of a channel that the file
    /// no longer has. A channel named twice takes a second slot for its second control.
    VelloraSlotAssignment assign(const std::vector<VelloraControl>& controls);

    /// {"parameters": [...], "inputs": [...], "outputs": [...], "lights": [...]}: the name of
    /// each slot, null where never used.
    json_t* toJson() const;
    /// Reads what toJson wrote; names beyond a kind's capacity and entries that are not strings
    /// are skipped.
    void fromJson(json_t* tableJ);

private:
    /// Repeats of one channel within a file are told apart by an occurrence mark.
    static std::string keyOf(const std::string& channel, int occurrence);

    std::vector<std::string> names[SLOT_KINDS];
};
