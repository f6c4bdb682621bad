/*
 * Console helpers: one tells whether a stream's console can render ANSI colour, the other switches
 * stdout to binary.
 */
#include "corvane/platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace corvane::platform {

bool console_shows_colour(std::FILE* stream) {
  const HANDLE console = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(console, &mode)) return false;
  // A redirected stream has no console mode and gets false.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// Binary mode stops the C runtime turning "\n" into "\r\n".
void use_binary_standard_output() { ::_setmode(::_fileno(stdout), _O_BINARY); }

}  // namespace corvane::platform
