// The real service in console mode, reached over the real socket / named pipe. This test binary is itself
// signed by the test signer, so it can talk to the service directly; the refused clients are copies of
// corvane_request that the build left unsigned or signed with other certificates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/platform/service_pipe.h"
#include "support/service_test_support.h"

#ifdef _WIN32
#include "support/trust_test_roots.h"
#endif

namespace corvane {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace corvane::test;

// The exact reply to ping, trailing newline included; each response compared here ends with one
// newline.
constexpr std::string_view ping = R"({"command":"ping"})";
constexpr std::string_view pong = "{\"success\":true,\"data\":\"pong\"}\n";

// Each test gets its own temporary folder and console service, started before the test body and
// reached through the name the service reports.
class PipeServerTest : public ::testing::Test {
protected:
  // Runs once before any test of the suite; on Windows it passes the root certificates under
  // test_clients/roots to trust_test_roots.
  static void SetUpTestSuite() {
#ifdef _WIN32
    trust_test_roots(binary_folder() / "test_clients" / "roots");
#endif
  }

  // start() returns an empty string on success and the error text otherwise, so a failed start is
  // printed and the test body does not run.
  void SetUp() override { ASSERT_EQ(service_.start(), ""); }

  fs::path log_path() const { return service_.log_path(); }

  // A new pipe instance exists only once the previous client is gone; clients do not wait for it.
  void wait_for_next_instance(std::size_t instances) {
    // Polls the log until at least instances lines announce a waiting instance; with 2, the
    // service has opened its next instance after the first client left.
    ASSERT_TRUE(wait_until([&] {
      const auto messages = log_messages(log_path());
      return std::ranges::count_if(messages, [](const std::string& message) {
               return message.ends_with("Waiting for client connection...");
             }) >= std::ptrdiff_t(instances);
    }));
  }
  bool log_contains(const std::string& text) const { return file_contains(log_path(), text); }

  platform::PipeClient connect() {
    auto client = platform::PipeClient::connect(pipe_name_);
    EXPECT_TRUE(client) << "connect failed, error " << (client ? 0 : client.error().code);
    return std::move(client.value());
  }

  // One write, one read; a closed connection yields "<connection ended>", which no expected
  // response equals.
  std::string request(platform::PipeClient& client, std::string_view text) {
    EXPECT_TRUE(client.write_message(text));
    return client.read_message().value_or("<connection ended>");
  }

  // Runs a client executable as its own process, sending one ping to this service, and captures
  // exit code and output.
  platform::ProgramOutcome run_client(const fs::path& client) {
    return run_captured(client, {"--socket", pipe_name_, std::string(ping)});
  }

  // Declaration order matters: service_ is built from folder_'s path and pipe_name_ is read from
  // service_.
  TempDir folder_;
  ConsoleService service_{folder_.path()};
  const std::string pipe_name_ = service_.pipe_name();
};

// Both requests are written before either answer is read, so answers must come back in request
// order; command names are matched case-sensitively.
TEST_F(PipeServerTest, AnswersRequestsOnOneConnectionInTheirOrder) {
  auto client = connect();
  ASSERT_TRUE(client.write_message(ping));
  ASSERT_TRUE(client.write_message(R"({"command":"PING"})"));
  EXPECT_EQ(client.read_message().value_or(""), pong);
  EXPECT_EQ(client.read_message().value_or(""), "{\"success\":false,\"error\":\"Unknown command: PING\"}\n");
}

TEST_F(PipeServerTest, AnswersMalformedRequestAndKeepsTheConnection) {
  auto client = connect();
  const std::string response = request(client, "not json");
  EXPECT_THAT(response, StartsWith(R"({"success":false,"error":"Invalid JSON: )"));
  EXPECT_THAT(response, EndsWith("\"}\n"));
  EXPECT_EQ(request(client, ping), pong);
  EXPECT_TRUE(log_contains("Received request: not json"));
}

// 4096 spaces still get an answer, 5000 end the connection with none; the next client connects
// only after the second waiting instance is logged.
TEST_F(PipeServerTest, RequestLongerThanTheBufferEndsTheConnectionWithoutResponse) {
  auto client = connect();
  EXPECT_THAT(request(client, std::string(4096, ' ')), StartsWith(R"({"success":false,"error":"Invalid JSON: )"));
  (void)client.write_message(std::string(5000, ' '));
  EXPECT_FALSE(client.read_message());

  wait_for_next_instance(2);
  auto next = connect();
  EXPECT_EQ(request(next, ping), pong);
}

// One client at a time: a second connection is refused while the first is open, with
// ERROR_PIPE_BUSY on Windows and ECONNREFUSED elsewhere.
TEST_F(PipeServerTest, RefusesASecondClientWhileOneIsServed) {
  auto first = connect();
  ASSERT_EQ(request(first, ping), pong);
  const auto second = platform::PipeClient::connect(pipe_name_);
  ASSERT_FALSE(second);
#ifdef _WIN32
  EXPECT_EQ(second.error().code, 231u);  // ERROR_PIPE_BUSY
#else
  EXPECT_EQ(second.error().code, static_cast<std::uint32_t>(ECONNREFUSED));
#endif
}

// The log must show both the passed signature check and the accepted process.
TEST_F(PipeServerTest, ServesTheSignedRequestTool) {
  const auto outcome = run_client(executable(binary_folder(), "corvane_request"));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, pong);
  EXPECT_TRUE(log_contains("Signature verification passed for: "));
  EXPECT_TRUE(log_contains("Authorized client connected: PID "));
}

// reason is what the log must carry after "Rejecting unauthorized client: "; PrintTo makes test
// output name the fixture.
struct RefusedClient {
  std::string fixture;  // folder under test_clients
  std::string reason;
  friend void PrintTo(const RefusedClient& client, std::ostream* out) { *out << client.fixture; }
};

class RefusedClientTest : public PipeServerTest, public ::testing::WithParamInterface<RefusedClient> {};

// A refused client exits with 1, prints nothing and is never logged as authorized.
TEST_P(RefusedClientTest, IsDisconnectedWithoutResponseAndTheReasonIsLogged) {
  const auto outcome = run_client(executable(binary_folder() / "test_clients" / GetParam().fixture, "corvane_request"));
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(log_contains("Rejecting unauthorized client: " + GetParam().reason)) << read_file(log_path());
  EXPECT_FALSE(log_contains("Authorized client connected"));
}

// Each instance is named after its fixture, e.g. .../unsigned; same_name carries the expected
// subject, so it is refused at the thumbprint comparison.
INSTANTIATE_TEST_SUITE_P(
    Signatures, RefusedClientTest,
    ::testing::Values(
#ifdef _WIN32
        RefusedClient{"unsigned", "Signature verification failed: WinVerifyTrust returned 0x800B0100"},
#else
        RefusedClient{"unsigned", "Executable is not signed"},
#endif
        RefusedClient{"other_signer", "Invalid signature subject: expected '" CORVANE_TEST_SIGNER_NAME
                                      "', got 'Other Publisher'"},
        RefusedClient{"same_name", "Invalid certificate thumbprint: expected '" CORVANE_TEST_SIGNER_THUMBPRINT
                                   "', got '" CORVANE_SAME_NAME_THUMBPRINT "'"}),
    [](const auto& info) { return info.param.fixture; });

#ifndef _WIN32
// The signature is a .sig file beside the executable; both are copied, then one zero byte appended
// to the copy must fail CMS verification.
TEST_F(PipeServerTest, RefusesASignedExecutableThatWasChangedAfterSigning) {
  const fs::path original = executable(binary_folder(), "corvane_request");
  const fs::path changed = folder_.path() / "corvane_request";
  fs::copy_file(original, changed);
  fs::copy_file(original.string() + ".sig", changed.string() + ".sig");
  std::ofstream(changed, std::ios::app | std::ios::binary) << '\0';

  const auto outcome = run_client(changed);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(log_contains("Rejecting unauthorized client: Signature verification failed: CMS_verify failed"))
      << read_file(log_path());
}

// Inside a private mount namespace the script bind-mounts the unsigned copy ($1) over the signed
// path ($2), shifts $1 away and execs the signed path with the remaining arguments.
TEST_F(PipeServerTest, RefusesAnUnsignedClientRunningUnderTheSignedPathInItsOwnMountNamespace) {
  // A probe: unshare --mount true succeeds only where mount namespaces can be made.
  if (platform::run_program("unshare", {"--mount", "true"}).value_or(1) != 0)
    GTEST_SKIP() << "no mount namespaces here (needs root and unshare)";
  const fs::path signed_client = executable(binary_folder(), "corvane_request");
  const fs::path unsigned_client = executable(binary_folder() / "test_clients" / "unsigned", "corvane_request");
  // /proc/{pid}/exe names the signed path, but the file behind it is the unsigned copy.
  const auto outcome = run_captured("unshare", {"--mount", "sh", "-c", R"(mount --bind "$1" "$2" && shift && exec "$@")",
                                                "sh", unsigned_client.string(), signed_client.string(), "--socket",
                                                pipe_name_, std::string(ping)});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(log_contains("Rejecting unauthorized client: Failed to get process executable path: "))
      << read_file(log_path());
}
#endif

}  // namespace
}  // namespace corvane
