// Feeds arbitrary bytes to the player's patch data as JSON, through jansson as Rack reads a
// patch, and follows the data as the player's dataFromJson does: the slot table, the controls of
// the patch's text placed in it, the saved values clamped to those controls, and the trust of the
// patch's path.
#include "player/VelloraChosenFiles.hpp"
#include "player/VelloraPatchData.hpp"
#include "player/VelloraSlotTable.hpp"
#include "PanelLimits.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The player's own capacities: parameters, inputs, outputs, lights.
const int CAPACITIES[SLOT_KINDS] = {64, 16, 16, 32};

void require(bool condition, const char* invariant) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

// The patch's text as the player keeps it: a file of its own, here one in memory.
std::string textFile(const std::string& text) {
    static int descriptor = memfd_create("Patch.csd", 0);
    require(descriptor >= 0, "memfd_create succeeds");
    require(ftruncate(descriptor, 0) == 0, "ftruncate succeeds");
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = pwrite(descriptor, text.data() + written, text.size() - written, written);
        require(n > 0, "pwrite succeeds");
        written += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The settings that would name the user's chosen files: an empty folder of the run's own.
    char folder[] = "/tmp/vellora-patch-fuzz-XXXXXX";
    require(mkdtemp(folder) != NULL, "mkdtemp succeeds");
    rack::asset::userDir = folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    json_error_t error;
    json_t* rootJ = json_loadb(reinterpret_cast<const char*>(data), size, 0, &error);
    if (!rootJ)
        return 0;
    const VelloraPatchData patch = velloraReadPatchData(rootJ, VELLORA_MAX_TEXT_BYTES);
    require(patch.text.size() <= VELLORA_MAX_TEXT_BYTES, "the text kept is within the cap");
    require(!patch.textTooLarge || patch.text.empty(), "a text over the cap is kept not at all");
    for (const auto& value : patch.values)
        require(std::isnan(value.second) || std::isfinite(value.second),
                "saved values are finite or NaN");

    VelloraSlotTable table(CAPACITIES);
    if (patch.slots)
        table.fromJson(patch.slots);
    const std::vector<VelloraControl> controls =
        VelloraParser::readWidgetSection(textFile(patch.text)).controls;
    const VelloraSlotAssignment assignment = table.assign(controls);
    require(assignment.slotOfControl.size() == controls.size(), "one slot entry per control");
    for (size_t i = 0; i < controls.size(); ++i) {
        const int slot = assignment.slotOfControl[i];
        const VelloraSlotKind kind = velloraSlotKind(controls[i]);
        require(slot < 0 || (kind != SLOT_KINDS && slot < CAPACITIES[kind]),
                "slots within the capacity of their kind");
        const auto saved = patch.values.find(controls[i].channel);
        if (slot < 0 || kind != SLOT_PARAMETER || saved == patch.values.end())
            continue;
        const float value = velloraSavedValueInRange(controls[i], saved->second);
        const float low = std::fmin(controls[i].range[0], controls[i].range[1]);
        const float high = std::fmax(controls[i].range[0], controls[i].range[1]);
        require((value >= low && value <= high) || value == controls[i].range[2] ||
                    std::isnan(low) || std::isnan(high),
                "a saved value lands in its range, or at the default");
    }
    json_t* tableJ = table.toJson();
    VelloraSlotTable again(CAPACITIES);
    again.fromJson(tableJ);
    json_t* againJ = again.toJson();
    require(json_equal(tableJ, againJ), "the slot table reads back as it was written");
    json_decref(againJ);
    json_decref(tableJ);

    // Nothing of this run was chosen by a user, so only a file that holds the text may run.
    if (velloraMayRunWithoutConsent(patch.path, patch.text))
        require(!patch.text.empty(), "an unchosen file runs only when it holds the patch's text");
    json_decref(rootJ);
    return 0;
}
