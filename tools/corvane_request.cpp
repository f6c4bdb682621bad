// corvane_request [--socket PATH] JSON
// Sends one request to the disk service and prints the response exactly as received.
// Exit status: 0 a response arrived, 1 the connection ended without one, 2 usage or connect error.
#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/platform/console.h"
#include "corvane/platform/service_pipe.h"
#include "corvane/platform/system_error.h"

namespace {

constexpr int response_received = 0;
constexpr int no_response = 1;
constexpr int usage_or_connect_error = 2;

int usage(const char* program) {
  std::fprintf(stderr, "Usage: %s [--socket PATH] JSON\n", program);
  return usage_or_connect_error;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane::platform;
  std::string pipe_name = service_pipe_name();
  int next = 1;
  if (next < argc && std::string_view(argv[next]) == "--socket") {
    if (next + 1 >= argc) return usage(argv[0]);
    pipe_name = argv[next + 1];
    next += 2;
  }
  if (argc - next != 1) return usage(argv[0]);
  const std::string_view request = argv[next];

  auto client = PipeClient::connect(pipe_name);
  if (!client) {
    std::fprintf(stderr, "Error: Failed to connect to %s: %s\n", pipe_name.c_str(),
                 system_error_text(client.error().code).c_str());
    return usage_or_connect_error;
  }
  if (!client->write_message(request)) return no_response;
  const auto response = client->read_message();
  if (!response) return no_response;
  use_binary_standard_output();
  std::fwrite(response->data(), 1, response->size(), stdout);
  return std::fflush(stdout) == 0 ? response_received : no_response;
}
