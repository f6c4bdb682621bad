/*
 * Runs the accept loop that serves one verified client at a time on the calling thread. Each pass
 * creates a fresh pipe instance, waits for a client and checks it with verify_client against the
 * expected signer. It then hands the connection to serve_connection, which loops read, decode,
 * handle and write until the client goes. Only a failure to create an instance ends the loop.
 */
#include "pipe_server/pipe_server.h"

#include "corvane/platform/system_error.h"
#include "logging/log.h"
#include "pipe_server/utf8_text.h"

namespace corvane::service {
namespace {

constexpr std::string_view log_target = "fake_format::pipe_server";

// Answers requests until the client leaves or a read or write fails; the connection closes on return.
void serve_connection(platform::PipeConnection connection, const RequestHandler& handle_request) {
  while (true) {
    const auto message = connection.read_message();
    if (!message) return;
    // The handler and the debug log always get valid UTF-8, whatever bytes arrived.
    const std::string request = decode_utf8_lossy(*message);
    log_debug(log_target, "Received request: " + request);
    const std::string response = handle_request(request);
    // Trims trailing newlines for the log only: "{...}\n" is kept up to the brace. A response of
    // nothing but newlines gives npos, and npos + 1 wraps to 0, an empty string.
    log_debug(log_target, "Sending response: " + response.substr(0, response.find_last_not_of('\n') + 1));
    if (const auto written = connection.write_message(response); !written) {
      log_error(log_target, "Error handling client: " + platform::system_error_text(written.error().code));
      return;
    }
  }
}

}  // namespace

PipeServerError run_pipe_server(const std::string& pipe_name, const RequestHandler& handle_request,
                                const ExpectedSigner& signer) {
  log_info(log_target, "Starting pipe server on " + pipe_name);
  while (true) {
    auto instance = platform::PipeInstance::create(pipe_name);
    if (!instance) return PipeServerError{"Failed to create named pipe: error " + std::to_string(instance.error().code)};

    log_debug(log_target, "Waiting for client connection...");
    auto connection = instance->wait_for_client();
    if (!connection) {
      log_error(log_target, "ConnectNamedPipe failed: " + platform::system_error_text(connection.error().code));
      // A failed wait drops this instance, and the loop starts over with a new one.
      continue;
    }

    log_info(log_target, "Client connected, verifying signature...");
    const auto client = verify_client(*connection, signer);
    if (!client) {
      // Leaving the scope disconnects the client without a response.
      log_warn(log_target, "Rejecting unauthorized client: " + client.error().text());
      continue;
    }
    log_info(kSignatureVerifyTarget, "Authorized client connected: PID " + std::to_string(client->pid) + " (" +
                                           client->executable_path + ")");
    // Served on this thread, so the next client cannot connect until this one is done.
    serve_connection(std::move(*connection), handle_request);
    log_debug(log_target, "Client disconnected");
  }
}

}  // namespace corvane::service
