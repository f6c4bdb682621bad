/*
 * Colour is reported only when the stream is a terminal; standard output needs no setup here.
 */
#include "corvane/platform/console.h"

#include <unistd.h>

namespace corvane::platform {

bool console_shows_colour(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

void use_binary_standard_output() {}

}  // namespace corvane::platform
