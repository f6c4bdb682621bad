/*
 * Reports whether standard error is a terminal. isatty returns 1 only when it is one.
 */
#include "corvane/platform/terminal.h"

#include <unistd.h>

namespace corvane::platform {

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace corvane::platform
