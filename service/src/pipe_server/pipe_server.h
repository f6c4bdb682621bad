#pragma once
// The service's request channel: accepts one client at a time, verifies its signature and answers its
// requests in turn, one message each way.
#include <functional>
#include <string>
#include <string_view>

#include "client_auth/verify_client.h"

namespace corvane::service {

// Turns one request's text into the response text (ending in "\n").
using RequestHandler = std::function<std::string(std::string_view request)>;

struct PipeServerError {
  std::string message;  // "Failed to create named pipe: error {code}"
};

// The accept loop. Returns only when a pipe instance cannot be created.
PipeServerError run_pipe_server(const std::string& pipe_name, const RequestHandler& handle_request,
                                const ExpectedSigner& signer = built_in_signer());

}  // namespace corvane::service
