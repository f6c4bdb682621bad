#pragma once
// Whether an output stream is shown on a terminal, where a live progress line makes sense.

namespace corvane::platform {

bool stderr_is_terminal();

}  // namespace corvane::platform
