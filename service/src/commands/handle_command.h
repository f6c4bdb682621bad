#pragma once
// The dispatcher: one request in, exactly one response out.
#include <string_view>

#include "commands/protocol.h"
#include "guards/drive_guards.h"

namespace corvane::service {

inline constexpr std::string_view kCommandsTarget = "fake_format::commands";
inline constexpr std::string_view kServiceVersion = "2.0.0";

Response handle_command(const Request& request, const GuardSettings& guards = {});

}  // namespace corvane::service
