#pragma once
// The pipe server's handler for the service's commands.
#include "guards/drive_guards.h"
#include "pipe_server/pipe_server.h"

namespace corvane::service {

// Parses the request and runs it through handle_command; a request that does not parse is answered with
// "Invalid JSON: {description}".
RequestHandler command_request_handler(GuardSettings guards);

}  // namespace corvane::service
