#pragma once

#include <common.hpp>

namespace rack {
namespace random {

/** Uniformly distributed over all 32-bit values. */
uint32_t u32();
/** Uniform in [0, 1). */
float uniform();
/** Normally distributed with mean 0 and standard deviation 1. */
float normal();

} // namespace random
} // namespace rack
