/*
 * Builds the time-out error; for 500 ms its message reads "Timed out after 500 ms".
 */
#include "core/async.h"

namespace corvane::app {

TimeoutException::TimeoutException(std::chrono::milliseconds timeout)
    : std::runtime_error("Timed out after " + std::to_string(timeout.count()) + " ms"), timeout_(timeout) {}

}  // namespace corvane::app
