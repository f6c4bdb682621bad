// The real corvane_service executable: its command line, its registration with the service manager and the
// service mode's start-up and stop sequence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "corvane/platform/child_process.h"
#include "support/service_test_support.h"

#ifdef _WIN32
#include "corvane/platform/log_folder.h"
#include "support/trust_test_roots.h"
#else
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <optional>

#include "corvane/platform/linux/unique_fd.h"
#include "loop_card.h"
#endif

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace corvane::test;

// Locates the built corvane_service program in the test binary folder.
fs::path service_executable() { return executable(binary_folder(), "corvane_service"); }

// The service log opens with the start-up lines and ends with the stop sequence.
void expect_start_and_stop_sequence(const fs::path& log) {
  const auto messages = log_messages(log);
  // At least five messages are required so that the first-two and last-three slices stay in range.
  // Whatever the service logged between them is not checked.
  ASSERT_GE(messages.size(), 5u) << read_file(log);
  EXPECT_THAT(std::vector(messages.begin(), messages.begin() + 2),
              ElementsAre("Corvane service starting", "Service is now running"));
  EXPECT_THAT(std::vector(messages.end() - 3, messages.end()),
              ElementsAre("Service stop requested", "Shutting down service", "Service stopped"));
}

class VersionTest : public ::testing::TestWithParam<std::string> {};

// Each of the three spellings must print only the version and a newline, and exit 0.
TEST_P(VersionTest, PrintsExactlyTheVersion) {
  const auto outcome = run_captured(service_executable(), {GetParam()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, "2.0.0\n");
}

// Parameter names come from the index because gtest accepts only letters, digits and underscores
// in test names, which "-v" and "--version" lack.
INSTANTIATE_TEST_SUITE_P(Arguments, VersionTest, ::testing::Values("-v", "--version", "version"),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(CommandLine, UnknownArgumentPrintsTheUsageWithTheProgramName) {
  const std::string program = service_executable().string();
  // "help" is not a known command, so the usage text is printed with exit code 0. The usage is
  // built from the program path exactly as it was passed.
  const auto outcome = run_captured(program, {"help"});
  EXPECT_EQ(outcome.exit_code, 0);
  const std::string usage = "Corvane Windows Service v2.0.0\n\nUsage:\n"
                            "  " + program + " install    - Install the service\n"
                            "  " + program + " uninstall  - Uninstall the service\n"
                            "  " + program + " run        - Run in console mode (for debugging)\n"
                            "  " + program + " -v         - Print version\n";
  EXPECT_EQ(outcome.output, usage);
}

#ifndef _WIN32
// (Wine's service dispatcher takes ten seconds to give up, so this runs natively only.)
TEST(CommandLine, WithoutArgumentsOutsideTheServiceManagerFails) {
  // Clearing both variables makes the run look like one from a shell rather than from systemd. The
  // program must then exit with code 1 and print nothing.
  ScopedEnvironment environment;
  environment.unset("INVOCATION_ID");
  environment.unset("NOTIFY_SOCKET");
  const auto outcome = run_captured(service_executable(), {});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.output, "");
}

// A program that cannot be started counts as exit code 1, so a missing systemctl reads as
// unavailable.
bool systemctl_available() { return platform::run_program("systemctl", {"--version"}).value_or(1) == 0; }

TEST(SystemdUnit, InstallsIntoTheSystemRootOnceAndUninstallsAfterTwoSeconds) {
  if (!systemctl_available()) GTEST_SKIP() << "systemctl is not installed";
  const TempDir root;
  ScopedEnvironment environment;
  // CORVANE_SYSTEM_ROOT moves the etc/systemd tree into the temporary folder. Install writes the
  // unit file and the enable symlink there.
  environment.set("CORVANE_SYSTEM_ROOT", root.path().string());
  const fs::path unit = root.path() / "etc/systemd/system/corvane-service.service";
  const fs::path enabled = root.path() / "etc/systemd/system/multi-user.target.wants/corvane-service.service";

  const auto installed = run_captured(service_executable(), {"install"});
  ASSERT_EQ(installed.exit_code, 0);
  EXPECT_EQ(installed.output, "Service installed successfully\n");
  EXPECT_THAT(read_file(unit), HasSubstr("\nExecStart=" + service_executable().string() + "\n"));
  EXPECT_THAT(read_file(unit), HasSubstr("\nType=notify\n"));
  EXPECT_TRUE(fs::is_symlink(enabled));

  // A second install on top of the first must fail with exit code 1 and print nothing.
  const auto again = run_captured(service_executable(), {"install"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.output, "");

  // The clock is read around uninstall because the test requires that step to take at least two
  // seconds.
  const auto start = std::chrono::steady_clock::now();
  const auto uninstalled = run_captured(service_executable(), {"uninstall"});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(uninstalled.exit_code, 0);
  EXPECT_EQ(uninstalled.output, "Service uninstalled successfully\n");
  EXPECT_FALSE(fs::exists(unit));
  EXPECT_FALSE(fs::is_symlink(enabled));

  // With the unit already removed, a second uninstall fails.
  EXPECT_EQ(run_captured(service_executable(), {"uninstall"}).exit_code, 1);
}

// The notify socket systemd gives a Type=notify service.
class NotifySocket {
public:
  // Binds a Unix datagram socket at the given path. At most sizeof sun_path - 1 characters are
  // copied, so the zeroed address keeps a terminating null.
  explicit NotifySocket(const fs::path& path) : path_(path), socket_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // Waits up to the timeout for one datagram and returns its text. A poll that times out or fails
  // gives "<nothing>" and a failed recv gives "<error>". A datagram longer than 256 bytes is cut
  // to the buffer size.
  std::string receive(std::chrono::milliseconds timeout) {
    pollfd ready{socket_.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return "<nothing>";
    char buffer[256];
    const ssize_t length = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    return length < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(length));
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
  platform::UniqueFd socket_;
};

// corvane_service started the way systemd starts a Type=notify service, with its log folder and socket in a
// temporary folder.
class SystemdStartedService {
public:
  // Sets the variables a service sees when systemd starts it: an invocation id and the notify
  // socket path. It also moves the log folder and the request socket into the temporary folder.
  SystemdStartedService() {
    environment_.set("INVOCATION_ID", "corvane-test");
    environment_.set("NOTIFY_SOCKET", notify_.path().string());
    environment_.set("CORVANE_SERVICE_LOG_DIR", log_folder().string());
    environment_.set("CORVANE_SERVICE_SOCKET", socket_path());
  }

  // Empty once the service reported READY=1, else what went wrong.
  std::string start() {
    // The child inherits the variables set in the constructor, and its output is captured.
    auto process = platform::ChildProcess::start(service_executable().string(), {}, platform::ChildOutput::captured);
    if (!process) return process.error();
    process_.emplace(std::move(*process));
    // Waits ten seconds for the first notify datagram. Anything other than READY=1, including a
    // timeout, is returned as the failure reason.
    const std::string state = notify_.receive(std::chrono::seconds(10));
    return state == "READY=1" ? "" : "no readiness but " + state;
  }

  platform::ChildProcess& process() { return *process_; }
  NotifySocket& notify() { return notify_; }
  fs::path log_folder() const { return folder_.path() / "log"; }
  std::string socket_path() const { return (folder_.path() / "run" / "service.sock").string(); }

private:
  // Declaration order matters here: folder_ must exist before notify_ binds its socket inside it.
  TempDir folder_;
  NotifySocket notify_{folder_.path() / "notify"};
  ScopedEnvironment environment_;
  // Stays empty until start succeeds, so process() must only be called after a successful start.
  std::optional<platform::ChildProcess> process_;
};

TEST(ServiceMode, ReportsReadyServesAndStopsOnSigtermWithTheStopSequence) {
  SystemdStartedService started;
  ASSERT_EQ(started.start(), "");
  platform::ChildProcess& service = started.process();

  // A ping through the request tool proves the service answers requests while running.
  const auto pinged = run_captured(executable(binary_folder(), "corvane_request"), {R"({"command":"ping"})"});
  EXPECT_EQ(pinged.output, "{\"success\":true,\"data\":\"pong\"}\n");

  // After the stop request the service must exit 0 with no output and send STOPPING=1 within a
  // second.
  service.request_stop();
  const auto stopped = service.wait();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->exit_code, 0);
  EXPECT_EQ(stopped->output, "");
  EXPECT_EQ(started.notify().receive(std::chrono::seconds(1)), "STOPPING=1");

  const fs::path log = started.log_folder() / "service.log";
  struct stat info {};
  ASSERT_EQ(::stat(log.parent_path().c_str(), &info), 0);
  // The log folder the service created must be restricted to its owner, mode 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  expect_start_and_stop_sequence(log);
  EXPECT_THAT(read_file(log), HasSubstr("[INFO] Handling command: ping\n"));
  // Info lines appear in the service log but debug lines do not, so records below info are
  // filtered out there.
  EXPECT_THAT(read_file(log), ::testing::Not(HasSubstr("[DEBUG]")));
}

// Loop devices stand in for cards in tests: the console mode admits them when asked to, the service mode never.
std::string check_format_reply(const std::string& socket, std::uint32_t drive_number) {
  // Builds a check_format request for the drive number and sends it to the given socket with the
  // request tool. The raw JSON reply line is returned.
  const std::string request = R"({"command":"check_format","params":{"drive_number":)" + std::to_string(drive_number) + "}}";
  return run_captured(executable(binary_folder(), "corvane_request"), {"--socket", socket, request}).output;
}

TEST(LoopDevices, OnlyTheConsoleModeAdmitsThemAndOnlyWhenAsked) {
  // The card is created once and reused by both console runs and the service run.
  auto card = testing::LoopCard::create(testing::LoopCard::Options{});
  if (!card) GTEST_SKIP() << card.error();
  const std::uint32_t drive = (*card)->drive_number();
  // A reply with an exit code means the check reached the drive; a security-check failure means
  // the guard refused it.
  const std::string checked = R"({"success":true,"data":{"exit_code":)";
  const std::string refused = R"({"success":false,"error":"Security check failed: )";

  // The folder, the environment scope and the console service are created fresh for each value of
  // asked.
  for (const bool asked : {false, true}) {
    const TempDir folder;
    ScopedEnvironment environment;
    environment.set("CORVANE_ALLOW_LOOP_DEVICES", asked ? "1" : "0");
    ConsoleService console(folder.path());
    ASSERT_EQ(console.start(), "");
    EXPECT_THAT(check_format_reply(console.pipe_name(), drive), StartsWith(asked ? checked : refused)) << asked;
  }

  ScopedEnvironment environment;
  // Even with the variable at 1, the service started the systemd way must refuse the loop device.
  environment.set("CORVANE_ALLOW_LOOP_DEVICES", "1");
  SystemdStartedService service;
  ASSERT_EQ(service.start(), "");
  EXPECT_THAT(check_format_reply(service.socket_path(), drive), StartsWith(refused));
}

#endif


#ifdef _WIN32

// Returns the text sc prints for the service's state, which the waits below search for RUNNING or
// STOPPED.
std::string service_query() { return run_captured("sc", {"query", "CorvaneService"}).output; }

// The whole life under the service control manager (Wine's, in CI).
TEST(WindowsService, InstallsStartsServesStopsAndUninstalls) {
  // Installs the test roots before the service is installed and started.
  trust_test_roots(binary_folder() / "test_clients" / "roots");
  (void)run_captured("sc", {"delete", "CorvaneService"});  // left over from an interrupted run
  // Removing the previous log makes the final wait and the sequence check read only this run's
  // lines. A missing file is ignored through the error code.
  const fs::path log = fs::path(platform::service_log_folder()) / "service.log";
  std::error_code ignored;
  fs::remove(log, ignored);

  const auto installed = run_captured(service_executable(), {"install"});
  ASSERT_EQ(installed.exit_code, 0);
  EXPECT_EQ(installed.output, "Service installed successfully\n");
  // A second install while the service is registered must fail with exit code 1.
  EXPECT_EQ(run_captured(service_executable(), {"install"}).exit_code, 1);

  ASSERT_EQ(run_captured("sc", {"start", "CorvaneService"}).exit_code, 0);
  // The state is polled until sc query reports RUNNING, and the query text is printed if it never
  // does.
  EXPECT_TRUE(wait_until([] { return service_query().find("RUNNING") != std::string::npos; })) << service_query();
  platform::ProgramOutcome pinged;
  // The ping is retried while the request tool exits with 2. The last outcome is kept for the
  // check below.
  EXPECT_TRUE(wait_until([&] {
    pinged = run_captured(executable(binary_folder(), "corvane_request"), {R"({"command":"ping"})"});
    return pinged.exit_code != 2;  // 2: the pipe is not there yet
  }));
  EXPECT_EQ(pinged.output, "{\"success\":true,\"data\":\"pong\"}\n");

  EXPECT_EQ(run_captured("sc", {"stop", "CorvaneService"}).exit_code, 0);
  EXPECT_TRUE(wait_until([] { return service_query().find("STOPPED") != std::string::npos; })) << service_query();
  // The service logs its last line just after it reports STOPPED.
  EXPECT_TRUE(wait_until([&] {
    const auto logged = log_messages(log);
    return !logged.empty() && logged.back() == "Service stopped";
  })) << read_file(log);
  // The sequence check runs only once "Service stopped" is the last line, so the whole stop
  // sequence is in the file.
  expect_start_and_stop_sequence(log);

  const auto uninstalled = run_captured(service_executable(), {"uninstall"});
  EXPECT_EQ(uninstalled.exit_code, 0);
  EXPECT_EQ(uninstalled.output, "Service uninstalled successfully\n");
  // After uninstall, sc query fails for the service name.
  EXPECT_NE(run_captured("sc", {"query", "CorvaneService"}).exit_code, 0);
}

#endif

}  // namespace
}  // namespace corvane
