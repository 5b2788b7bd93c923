// What every header of the host shares: the standard library pieces, a few macros, the JSON type.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

/** Marks an interface that plug-ins should stop using. */
#define DEPRECATED __attribute__((deprecated))

/** The number of elements of an array. */
#define LENGTHOF(arr) (sizeof(arr) / sizeof((arr)[0]))

/** A JSON value of a saved patch. Opaque here: the stand-in saves no patches. */
struct json_t;

namespace rack {

/** What the host throws for errors a plug-in can catch. */
struct Exception : std::runtime_error {
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace rack
