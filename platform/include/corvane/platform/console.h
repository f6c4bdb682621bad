#pragma once
// The standard streams of a console program.
#include <cstdio>

namespace corvane::platform {

// Whether the stream is a console that shows ANSI colour sequences. Linux: the stream is a terminal.
// Windows: the stream is a console that takes virtual-terminal sequences (turned on here when it allows it).
bool console_shows_colour(std::FILE* stream);

// Standard output passes bytes unchanged (Windows would otherwise turn "\n" into "\r\n").
void use_binary_standard_output();

}  // namespace corvane::platform
