// What every header of the host shares: the standard library pieces, a few macros, the JSON type.
#pragma once

#include <jansson.h>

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

/** Reserves count enum values from name on: name + 0 to name + count - 1. */
#define ENUMS(name, count) name, name##_LAST = name + (count)-1


namespace rack {

/** An error meant to be shown to the user. */
struct UserException : std::runtime_error {
    UserException(const std::string& msg) : std::runtime_error(msg) {}
};

} // namespace rack
