// The Win32 raw-disk path on an image file that Wine serves as a drive letter (\\.\T: → the image).
// The CTest fixture wine_raw_drive links the letter to the image before this runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/handle_command.h"
#include "corvane/platform/raw_drive.h"
#include "fake_format/fake_format.h"
#include "support/log_capture.h"
#include "temp_dir.h"

namespace corvane::service {
namespace {

// The same storage seen two ways. Writes through drive_path are checked by reading image as a
// plain file.
struct RawDriveImage {
  std::string drive_path;  // \\.\T:
  std::string image;       // the same bytes as a file
};

// Returns nullopt when either variable is unset or the image file does not exist, which makes each
// test skip. For the letter T the path becomes \\.\T:.
std::optional<RawDriveImage> raw_drive_image() {
  const char* letter = std::getenv("CORVANE_WINE_RAW_DRIVE");
  const char* image = std::getenv("CORVANE_WINE_RAW_IMAGE");
  if (!letter || !image || !std::filesystem::exists(image)) return std::nullopt;
  return RawDriveImage{"\\\\.\\" + std::string(letter) + ":", image};
}

TEST(WineRawDrive, ReadsWritesAndFlushesFromByteZero) {
  const auto target = raw_drive_image();
  if (!target) GTEST_SKIP() << "no Wine drive letter linked to an image (needs WINEPREFIX)";
  // Fills the image with a known 4 MiB pattern, so the bytes read through the drive can be
  // compared with it.
  const auto original = testing::patterned_bytes(4 * 1024 * 1024);
  testing::write_file(target->image, original);

  auto drive = platform::RawDrive::open(target->drive_path, platform::DriveAccess::read_write);
  ASSERT_TRUE(drive) << "open failed with " << drive.error().code;
  // read_from_start must fill the whole window, and its bytes must match the start of the image.
  std::vector<std::byte> window(kCheckWindowSize);
  const auto read = drive->read_from_start(window);
  ASSERT_TRUE(read) << read.error().code;
  EXPECT_EQ(*read, kCheckWindowSize);
  EXPECT_TRUE(std::equal(window.begin(), window.end(), original.begin()));

  // Overwrites the first 4096 bytes with 0x5A, flushes them, and reads them back through the
  // drive.
  const std::vector<std::byte> marks(4096, std::byte{0x5A});
  const auto written = drive->write_at_start(marks);
  ASSERT_TRUE(written) << written.error().code;
  EXPECT_EQ(*written, marks.size());
  ASSERT_TRUE(drive->flush());
  // Writing moved the position; a second read still starts at byte 0.
  ASSERT_TRUE(drive->read_from_start(window));
  EXPECT_TRUE(std::equal(marks.begin(), marks.end(), window.begin()));
}

TEST(WineRawDrive, FakeFormatInvertsAndRestoresThroughTheDriveLetter) {
  const auto target = raw_drive_image();
  if (!target) GTEST_SKIP() << "no Wine drive letter linked to an image (needs WINEPREFIX)";
  auto original = testing::patterned_bytes(4 * 1024 * 1024);
  // Offsets 510 and 511 hold 55 AA, which check_format_at reports as the MBR signature.
  original[510] = std::byte{0x55};
  original[511] = std::byte{0xAA};
  testing::write_file(target->image, original);

  // The drive number argument names a drive that is not present.
  constexpr std::uint32_t kNoSuchDrive = 31;
  // The first call inverts the start of the drive. It must report 2097152, and the image must then
  // read as fake-formatted.
  const auto first = fake_format_at(target->drive_path, kNoSuchDrive);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, 2097152u);
  const auto status = check_format_at(target->drive_path);
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->text(), R"x(FakeFormatted { signature: "MBR (55 AA)" })x");
  const auto inverted = testing::read_file(target->image);
  // Every byte below kFakeFormatSize must be the bitwise complement of the original, and every
  // byte past it unchanged.
  for (std::size_t i = 0; i < original.size(); ++i) {
    ASSERT_EQ(inverted[i], i < kFakeFormatSize ? ~original[i] : original[i]) << "byte " << i;
  }

  // A second fake format inverts the same bytes again, so the image must equal the original
  // exactly.
  ASSERT_TRUE(fake_format_at(target->drive_path, kNoSuchDrive));
  EXPECT_TRUE(testing::read_file(target->image) == original);
}

TEST(WineRawDrive, DriveNumberOfTheLetterIsLookedUpAsGiven) {
  if (!raw_drive_image()) GTEST_SKIP() << "no Wine drive letter linked to an image (needs WINEPREFIX)";
  // Captures log lines so the lookup's message can be checked.
  testing::LogCapture log;
  // The letter is given in lower case, and the log must keep it as "t:".
  const auto response = handle_command(*parse_request(R"({"command":"get_drive_number","params":{"drive_letter":"t"}})"));
  ASSERT_TRUE(response.success) << serialize_response(response);
  const auto number = response.data->at("drive_number").get<std::uint32_t>();
  const auto lines = log.messages();
  // Exactly two lines are expected, and the second must name the same drive number that the
  // response returns.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("Drive t: -> PhysicalDrive" + std::to_string(number) + " (partition ")) << lines[1];
}

}  // namespace
}  // namespace corvane::service
