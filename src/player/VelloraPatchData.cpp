/*
 * Turns patch JSON into plain typed data, checking the type of each member before using it.
 * Numbers pass through savedValue() on reading and later through velloraSavedValueInRange(), once
 * the control they belong to is known.
 */
#include "VelloraPatchData.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Clamps before the cast, since converting a double beyond float's range is undefined: 1e300
// becomes FLT_MAX.
float savedValue(double value) {
    if (!std::isfinite(value))
        return NAN;
    return (float)std::max(-(double)FLT_MAX, std::min(value, (double)FLT_MAX));
}

} // namespace

VelloraPatchData velloraReadPatchData(json_t* rootJ, size_t maxTextBytes) {
    VelloraPatchData data;
    json_t* slotsJ = json_object_get(rootJ, "slots");
    if (json_is_object(slotsJ))
        data.slots = slotsJ;
    json_t* valuesJ = json_object_get(rootJ, "values");
    const char* channel;
    json_t* valueJ;
    json_object_foreach(valuesJ, channel, valueJ) {
        if (json_is_number(valueJ))
            data.values[channel] = savedValue(json_number_value(valueJ));
    }
    json_t* reloadJ = json_object_get(rootJ, "reloadOnSave");
    data.hasReloadOnSave = json_is_boolean(reloadJ);
    data.reloadOnSave = !data.hasReloadOnSave || json_is_true(reloadJ);
    json_t* pathJ = json_object_get(rootJ, "path");
    if (json_is_string(pathJ))
        data.path = json_string_value(pathJ);
    json_t* textJ = json_object_get(rootJ, "text");
    data.hasText = json_is_string(textJ);
    const size_t length = data.hasText ? json_string_length(textJ) : 0;
    data.textTooLarge = length > maxTextBytes;
    // Copied by length, so a zero byte inside the text does not cut it short.
    if (data.hasText && !data.textTooLarge)
        data.text.assign(json_string_value(textJ), length);
    return data;
}

float velloraSavedValueInRange(const VelloraControl& control, float value) {
    // The ends may come in either order: with a range of 1 to 0, a saved 2 gives 1.
    const float low = std::min(control.range[0], control.range[1]);
    const float high = std::max(control.range[0], control.range[1]);
    if (!std::isfinite(value))
        return control.range[2];
    return std::max(low, std::min(value, high));
}
