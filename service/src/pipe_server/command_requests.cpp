/*
 * Wraps parse_request, handle_command and serialize_response into the pipe server's text-to-text
 * handler. The returned function holds its own copy of the guard settings.
 */
#include "pipe_server/command_requests.h"

#include "commands/handle_command.h"
#include "commands/protocol.h"

namespace corvane::service {

RequestHandler command_request_handler(GuardSettings guards) {
  return [guards](std::string_view text) {
    const auto request = parse_request(text);
    if (!request) return serialize_response(Response::failure("Invalid JSON: " + request.error()));
    return serialize_response(handle_command(*request, guards));
  };
}

}  // namespace corvane::service
