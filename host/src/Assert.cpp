/*
 * Reports a failed assertion with its place on stderr, flushes that stream and aborts the process
 * without returning.
 */
#include <standin/Assert.hpp>

#include <cstdio>
#include <cstdlib>

namespace standin {

void assertionFailed(const char* expression, const char* file, int line, const char* function) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

} // namespace standin
