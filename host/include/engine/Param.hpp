#pragma once

#include <common.hpp>

namespace rack {
namespace engine {

/** A module parameter: the value its widget sets and its module reads. */
struct Param {
    float value = 0.f;

    float getValue() { return value; }
    void setValue(float value) { this->value = value; }
};

} // namespace engine
} // namespace rack
