/*
 * Returns the calling thread's Windows thread id, widened to 64 bits.
 */
#include "corvane/platform/thread_number.h"

#include <windows.h>

namespace corvane::platform {

std::uint64_t current_thread_number() { return ::GetCurrentThreadId(); }

}  // namespace corvane::platform
