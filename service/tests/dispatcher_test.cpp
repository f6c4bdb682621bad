// The command protocol end to end: JSON text in, JSON text out.
#include <gtest/gtest.h>

#include <string>

#include "commands/handle_command.h"
#include "commands/protocol.h"
#include "support/log_capture.h"
#include "temp_dir.h"

namespace corvane::service {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Does what command_request_handler does, minus the pipe, so responses can be compared as text;
// the default settings read sysfs at "/sys".
std::string round_trip(std::string_view text, const GuardSettings& guards = {}) {
  const auto request = parse_request(text);
  if (!request) return "Invalid JSON: " + request.error();
  return serialize_response(handle_command(*request, guards));
}

// Expected text of a failure response; the error is pasted in raw, so it must already be
// JSON-escaped, as the doubled backslashes in the Windows cases show.
std::string failure(std::string_view error) { return R"({"success":false,"error":")" + std::string(error) + "\"}\n"; }

struct Exchange {
  std::string request;
  std::string response;
};

class Dispatcher : public ::testing::Test {
 protected:
  // An empty sysfs: no drive exists, so nothing real is ever reached.
  TempDir sysfs_;
  // Declared after sysfs_, and members are constructed in declaration order, so sysfs_.path() is
  // ready here.
  GuardSettings guards_{sysfs_.path(), false};

  void expect_exchanges(const std::vector<Exchange>& exchanges) {
    for (const auto& [request, response] : exchanges) {
      // The request is streamed on failure to show which exchange broke.
      EXPECT_EQ(round_trip(request, guards_), response) << request;
    }
  }
};

TEST_F(Dispatcher, HousekeepingCommands) {
  // Extra members and an unused params are ignored, and the array form works too. Commands match
  // exactly, with no case folding or trimming.
  expect_exchanges({
      {R"({"command":"ping"})", "{\"success\":true,\"data\":\"pong\"}\n"},
      {R"({"command":"ping","params":[1,2],"extra":true})", "{\"success\":true,\"data\":\"pong\"}\n"},
      {R"(["ping",null])", "{\"success\":true,\"data\":\"pong\"}\n"},
      {R"({"command":"get_version","params":{}})", "{\"success\":true,\"data\":{\"version\":\"2.0.0\"}}\n"},
      {R"({"command":"PING"})", failure("Unknown command: PING")},
      {R"({"command":""})", failure("Unknown command: ")},
      {R"({"command":"fake_format "})", failure("Unknown command: fake_format ")},
  });
}

TEST_F(Dispatcher, DriveNumberParameter) {
  const std::string invalid = failure("Missing or invalid 'drive_number' parameter");
  const std::string out_of_range = "Security check failed: Invalid drive: Drive number ";
  // Only a non-negative integer literal is accepted: 2.0 and 1e2 are floats in JSON and fail like
  // a string or a boolean. Values above 99 parse and then fail the range check. Values past 32
  // bits, up to the largest unsigned 64-bit value, come back unchanged in the message.
  expect_exchanges({
      {R"({"command":"fake_format","params":{"drive_number":2.0}})", invalid},
      {R"({"command":"fake_format","params":{"drive_number":-1}})", invalid},
      {R"({"command":"fake_format","params":{"drive_number":"2"}})", invalid},
      {R"({"command":"fake_format","params":{"drive_number":null}})", invalid},
      {R"({"command":"fake_format","params":{}})", invalid},
      {R"({"command":"fake_format"})", invalid},
      {R"({"command":"fake_format","params":[2]})", invalid},
      {R"({"command":"check_format","params":{"drive_number":1e2}})", invalid},
      {R"({"command":"refresh_partition_table","params":{"drive_number":true}})", invalid},
      {R"({"command":"fake_format","params":{"drive_number":100}})",
       failure(out_of_range + "100 out of range (max 99)")},
      {R"({"command":"check_format","params":{"drive_number":4294967297}})",
       failure(out_of_range + "4294967297 out of range (max 99)")},
      {R"({"command":"refresh_partition_table","params":{"drive_number":18446744073709551615}})",
       failure(out_of_range + "18446744073709551615 out of range (max 99)")},
  });
}

#ifdef _WIN32
TEST_F(Dispatcher, DriveLetterParameter) {
  const std::string invalid = failure("Missing or invalid 'drive_letter' parameter (expected single character)");
  const std::string protected_c =
      failure("Security check failed: Drive is not removable: C:  is a protected system drive");
  expect_exchanges({
      {R"({"command":"dismount","params":{"drive_letter":"ef"}})", invalid},
      {R"({"command":"dismount","params":{"drive_letter":""}})", invalid},
      {R"({"command":"eject","params":{"drive_letter":5}})", invalid},
      {R"({"command":"get_drive_number","params":{"drive_letter":"\u00e9"}})", invalid},
      {R"({"command":"get_drive_number"})", invalid},
      {R"({"command":"dismount","params":{"drive_letter":"1"}})", failure("Drive letter must be A-Z")},
      {R"({"command":"eject","params":{"drive_letter":"["}})", failure("Drive letter must be A-Z")},
      {R"({"command":"dismount","params":{"drive_letter":"C"}})", protected_c},
      {R"({"command":"dismount","params":{"drive_letter":"c"}})", protected_c},
      {R"({"command":"eject","params":{"drive_letter":"c"}})", protected_c},
      {R"({"command":"dismount","params":{"drive_letter":"q"}})",
       failure("Security check failed: Drive is not removable: Q:  has unexpected type 1")},
  });
}

TEST_F(Dispatcher, PhysicalDriveCheckAsksTheDrive) {
  // A number in range goes on to the drive query; a drive that cannot be opened yields the
  // security prefix twice.
  expect_exchanges({
      // Wine's first drive is a fixed disk on no removable bus; it has no eighth.
      {R"({"command":"check_format","params":{"drive_number":0}})",
       failure(R"(Security check failed: Drive is not removable: \\\\.\\PhysicalDrive0)")},
      {R"({"command":"fake_format","params":{"drive_number":7}})",
       failure(R"(Security check failed: Security check failed: Failed to open \\\\.\\PhysicalDrive7 for query)")},
  });
}

TEST_F(Dispatcher, DriveNumberLookupSkipsTheLetterChecks) {
  // Uses the default settings rather than guards_, and compares only a prefix because the rest is
  // system error text; the letter "1" reaches the lookup without the A-Z check.
  const std::string response = round_trip(R"({"command":"get_drive_number","params":{"drive_letter":"1"}})");
  EXPECT_TRUE(
      response.starts_with(R"({"success":false,"error":"Failed to get drive number: Failed to open disk: \\\\.\\1:: )"))
      << response;
}
#else
TEST_F(Dispatcher, MountPointParameter) {
  const std::string invalid = failure("Missing or invalid 'mount_point' parameter (expected absolute path)");
  // On Linux a volume must be an absolute mount point, and drive_letter is not read, so a request
  // carrying only it fails as a missing mount_point. "/" is refused as the system drive, and a
  // path that is not mounted fails the type check.
  expect_exchanges({
      {R"({"command":"dismount","params":{"mount_point":"media/card"}})", invalid},
      {R"({"command":"dismount","params":{"mount_point":""}})", invalid},
      {R"({"command":"eject","params":{"mount_point":5}})", invalid},
      {R"({"command":"eject","params":{"drive_letter":"E"}})", invalid},
      {R"({"command":"get_drive_number"})", invalid},
      {R"({"command":"dismount","params":{"mount_point":"/"}})",
       failure("Security check failed: Drive is not removable: /  is a protected system drive")},
      {R"({"command":"eject","params":{"mount_point":"/corvane-no-such-mount"}})",
       failure("Security check failed: Drive is not removable: /corvane-no-such-mount  has unexpected type 1")},
      {R"({"command":"get_drive_number","params":{"mount_point":"/corvane-no-such-mount"}})",
       failure("Failed to get drive number: Failed to open disk: /corvane-no-such-mount: No such device (errno 19)")},
  });
}

TEST_F(Dispatcher, EjectByDriveNumberTakesThePhysicalDriveCheck) {
  // When drive_number is present it alone decides: an invalid one fails even though mount_point is
  // also given, and number 7 is queried as /dev/sdh.
  expect_exchanges({
      {R"({"command":"eject","params":{"drive_number":100}})",
       failure("Security check failed: Invalid drive: Drive number 100 out of range (max 99)")},
      {R"({"command":"eject","params":{"drive_number":"1","mount_point":"/"}})",
       failure("Missing or invalid 'drive_number' parameter")},
      {R"({"command":"eject","params":{"drive_number":7}})",
       failure("Security check failed: Security check failed: Failed to open /dev/sdh for query")},
  });
}

TEST_F(Dispatcher, MissingDriveFailsTheQueryWithTheDoubledPrefix) {
  // 99 is the highest allowed number, so it passes the range check and fails only when the drive
  // is opened.
  expect_exchanges({
      {R"({"command":"check_format","params":{"drive_number":7}})",
       failure("Security check failed: Security check failed: Failed to open /dev/sdh for query")},
      {R"({"command":"fake_format","params":{"drive_number":99}})",
       failure("Security check failed: Security check failed: Failed to open /dev/PhysicalDrive99 for query")},
  });
}
#endif

TEST_F(Dispatcher, LogsTheCommandBeforeAnythingElse) {
  // Two requests failing at different stages leave exactly two records, each the info line naming
  // the command under the commands target, so nothing else is logged for them.
  LogCapture log;
  round_trip(R"({"command":"fake_format","params":{"drive_number":100}})", guards_);
  round_trip(R"({"command":"Nope"})", guards_);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].target, "fake_format::commands");
  EXPECT_EQ(lines[0].level, LogLevel::info);
  EXPECT_EQ(lines[0].message, "Handling command: fake_format");
  EXPECT_EQ(lines[1].message, "Handling command: Nope");
}

TEST(RequestParsing, ReadsBothForms) {
  // Member order does not matter, and params keeps its JSON value as given.
  const auto object = parse_request(R"({"params":{"drive_number":3},"command":"check_format"})");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->command, "check_format");
  EXPECT_EQ(object->params, nlohmann::json({{"drive_number", 3}}));

  // The array form is [command, params].
  const auto array = parse_request(R"(["eject", {"drive_letter": "e"}])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->command, "eject");
  EXPECT_EQ(array->params, nlohmann::json({{"drive_letter", "e"}}));

  const auto without_params = parse_request(R"({"command":"ping"})");
  ASSERT_TRUE(without_params);
  // A missing params is null, not an empty object.
  EXPECT_TRUE(without_params->params.is_null());
}

TEST(RequestParsing, ErrorsNameWhatAndWhere) {
  // Positions point at the last character read when the error is found: in the first case, column
  // 27 is the closing quote of the second "command". Type and count errors are reported at the end
  // of the top value; column 13 is the closing brace of {"command":1}.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"command":"ping","command":"get_version"})", R"(duplicate member "command" at line 1 column 27)"},
      {R"({"params":1,"command":"ping","params":2})", R"(duplicate member "params" at line 1 column 37)"},
      {R"({"command":1})", R"(member "command" must be a string at line 1 column 13)"},
      {R"({"params":{}})", R"(missing member "command" at line 1 column 13)"},
      {R"([1,{}])", R"(member "command" must be a string at line 1 column 6)"},
      {R"(["ping"])", "expected an array of 2 elements, got 1 at line 1 column 8"},
      {R"(["ping",{},3])", "expected an array of 2 elements, got 3 at line 1 column 13"},
      {R"("ping")", "expected an object or an array at line 1 column 6"},
      {"{\n  \"command\": \"ping\",\n  oops\n}",
       "syntax error while parsing object key - invalid literal; last read: '\"ping\",<U+000A>  o'; expected string "
       "literal "
       "at line 3 column 3"},
      {R"({"command":"ping"} x)",
       "syntax error while parsing value - invalid literal; last read: '\"ping\"} x'; expected end of input at line 1 "
       "column 20"},
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column "
       "1"},
  };
  for (const auto& [text, description] : cases) {
    const auto request = parse_request(text);
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error(), description) << text;
  }
}

TEST(RequestParsing, NestingStopsAfter128Levels) {
  // Depth is the outer object plus levels - 1 arrays. The prefix is 27 characters, so for 129
  // levels the 128th '[' sits at column 155, where the limit trips.
  const auto nested = [](int levels) {
    return R"({"command":"ping","params":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_request(nested(128)));
  const auto too_deep = parse_request(nested(129));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 155");
  // A run of brackets far past the limit is rejected too.
  EXPECT_FALSE(parse_request(std::string(100000, '[')));
}

TEST(ResponseText, MembersInOrderWithoutNulls) {
  // success comes first, then error or data; a response without data or error leaves that member
  // out instead of writing null.
  EXPECT_EQ(serialize_response(Response::ok()), "{\"success\":true}\n");
  EXPECT_EQ(serialize_response(Response::failure("Eject failed: \"x\"")),
            "{\"success\":false,\"error\":\"Eject failed: \\\"x\\\"\"}\n");
  // Data members come out sorted by key, and "Z" precedes lower-case keys in byte order.
  EXPECT_EQ(serialize_response(Response::ok({{"version", "2.0.0"}, {"bytes_processed", 1}, {"Z", 0}})),
            "{\"success\":true,\"data\":{\"Z\":0,\"bytes_processed\":1,\"version\":\"2.0.0\"}}\n");
}

}  // namespace
}  // namespace corvane::service
