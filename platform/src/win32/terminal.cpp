/*
 * Standard error counts as a terminal when GetConsoleMode succeeds on it, which fails for files
 * and pipes.
 */
#include "corvane/platform/terminal.h"

#include <windows.h>

namespace corvane::platform {

bool stderr_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace corvane::platform
