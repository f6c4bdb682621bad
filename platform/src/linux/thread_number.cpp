/*
 * Returns the kernel thread id from gettid, widened to 64 bits.
 */
#include "corvane/platform/thread_number.h"

#include <unistd.h>

namespace corvane::platform {

std::uint64_t current_thread_number() { return static_cast<std::uint64_t>(::gettid()); }

}  // namespace corvane::platform
