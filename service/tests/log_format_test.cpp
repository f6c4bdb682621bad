/*
 * Checks the service's log formatting and output pieces by calling them directly, without a
 * running service. format_log_line turns a level, a target, a message, a time point and a thread
 * id into one text line. filter_log_level wraps a sink and drops records more detailed than a
 * threshold. file_log_sink appends records to a file. prepare_log_folder creates the log folder
 * with owner-only rights, and only on non-Windows builds. The tests use a fixed time point and a
 * temporary folder, so their results do not depend on the clock or on earlier runs.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "lifecycle/lifecycle.h"
#include "logging/log_sinks.h"
#include "support/service_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane::service {
namespace {

using namespace std::chrono;
using namespace corvane::test;

// 2026-12-16 14:02:11.750 UTC
const system_clock::time_point afternoon = sys_days{year{2026} / 12 / 16} + hours{14} + minutes{2} + seconds{11} +
                                           milliseconds{750};

// PrintTo makes gtest show the expected line when a parameter fails, instead of a byte dump of the
// struct.
struct LineCase {
  LogLevel level;
  std::string line;
  friend void PrintTo(const LineCase& line_case, std::ostream* out) { *out << line_case.line; }
};

class LogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineTest, ShowsUtcTimeLevelAndForDebugThreadAndTarget) {
  // The same record is formatted at each level. The time point's 750 milliseconds never appear,
  // because the line shows whole seconds only.
  EXPECT_EQ(format_log_line(GetParam().level, "fake_format::commands", "Handling command: ping", afternoon, 4242),
            GetParam().line);
}

// Error, warn and info show only time, level and message. Debug adds the thread id 4242 in
// parentheses and the target before the message.
INSTANTIATE_TEST_SUITE_P(
    Levels, LogLineTest,
    ::testing::Values(LineCase{LogLevel::error, "14:02:11 [ERROR] Handling command: ping\n"},
                      LineCase{LogLevel::warn, "14:02:11 [WARN] Handling command: ping\n"},
                      LineCase{LogLevel::info, "14:02:11 [INFO] Handling command: ping\n"},
                      LineCase{LogLevel::debug, "14:02:11 [DEBUG] (4242) fake_format::commands: Handling command: ping\n"}));

TEST(LogLine, WritesSingleDigitsWithLeadingZeros) {
  // Hours 3, minutes 4 and seconds 5 must come out as "03:04:05". The date part of the time point
  // is not printed.
  EXPECT_EQ(format_log_line(LogLevel::info, "t", "m", sys_days{year{2026} / 1 / 2} + hours{3} + minutes{4} + seconds{5}, 1),
            "03:04:05 [INFO] m\n");
}

TEST(LogSinks, LevelFilterDropsMoreDetailedRecords) {
  std::vector<LogLevel> passed;
  // With info as the threshold, only debug is more detailed, so three of the four records reach
  // the inner sink in their original order.
  const LogSink sink = filter_log_level(LogLevel::info, [&](LogLevel level, std::string_view, std::string_view) {
    passed.push_back(level);
  });
  for (const auto level : {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error}) sink(level, "t", "m");
  EXPECT_EQ(passed, (std::vector{LogLevel::info, LogLevel::warn, LogLevel::error}));
}

TEST(LogSinks, FileSinkAppendsToWhatIsThere) {
  const TempDir folder;
  const fs::path path = folder.path() / "service.log";
  std::ofstream(path) << "earlier line\n";
  {
    // The sink lives in an inner scope so it is destroyed before the file is read back. The
    // earlier line must still come first.
    const auto sink = file_log_sink(path);
    ASSERT_TRUE(sink) << sink.error();
    (*sink)(LogLevel::info, "fake_format::service", "Corvane service starting");
  }
  EXPECT_EQ(log_messages(path), (std::vector<std::string>{"earlier line", "Corvane service starting"}));
}

TEST(LogSinks, FileSinkReportsAFolderThatDoesNotExist) {
  const TempDir folder;
  // The sink does not create a missing parent folder; it returns an error naming the failed open.
  const auto sink = file_log_sink(folder.path() / "missing" / "service.log");
  ASSERT_FALSE(sink);
  EXPECT_NE(sink.error().find("Failed to open log file"), std::string::npos);
}

#ifndef _WIN32
// Keeps the low twelve mode bits, the permission bits plus setuid, setgid and sticky. A failed
// stat is reported as a test failure.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(LogFolder, NewFolderIsRestrictedToItsOwner) {
  const TempDir folder;
  const fs::path log_folder = folder.path() / "var" / "log" / "corvane";
  // The nested folders do not exist yet, and the newly created one must end up with mode 0700.
  ASSERT_TRUE(prepare_log_folder(log_folder));
  EXPECT_EQ(mode_of(log_folder), 0700u);
}

TEST(LogFolder, ExistingFolderKeepsItsRights) {
  const TempDir folder;
  const fs::path log_folder = folder.path() / "corvane";
  fs::create_directory(log_folder);
  fs::permissions(log_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // An existing folder at 0755 must be left as it is rather than narrowed.
  ASSERT_TRUE(prepare_log_folder(log_folder));
  EXPECT_EQ(mode_of(log_folder), 0755u);
}
#endif

}  // namespace
}  // namespace corvane::service
