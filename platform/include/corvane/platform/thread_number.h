#pragma once
// The operating system's number of the calling thread, as log lines show it.
#include <cstdint>

namespace corvane::platform {

std::uint64_t current_thread_number();

}  // namespace corvane::platform
