// Where Rack v1 asserts, the stand-in aborts too, in every build: Rack's own builds keep assert()
// on, and the templates of the host's headers are compiled inside the plug-in, whose
// RelWithDebInfo flags define NDEBUG. So the check cannot rely on assert().
#pragma once

namespace standin {

/** Prints "file:line: function: Assertion `expression' failed." to standard error, as assert()
 * does, and aborts. */
[[noreturn]] void assertionFailed(const char* expression, const char* file, int line,
                                  const char* function);

} // namespace standin

/** assert(), never compiled out. */
#define STANDIN_ASSERT(expression)                                                                 \
    ((expression) ? static_cast<void>(0)                                                           \
                  : standin::assertionFailed(#expression, __FILE__, __LINE__, __func__))
