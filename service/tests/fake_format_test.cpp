// The fake format on drives given as image files: inversion, restore, short drives and its log lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/platform/drive_number.h"
#include "fake_format/fake_format.h"
#include "support/log_capture.h"
#include "temp_dir.h"

namespace corvane::service {
namespace {

using testing::LogCapture;
using testing::TempDir;

// A number no drive has, so the lock step and the partition refresh find nothing to act on.
constexpr std::uint32_t kNoSuchDrive = 31;

// Each test gets a fresh temporary folder, and image_ names a file in it. The tests create that
// file, or leave it absent in the missing-drive case, and pass its path to fake_format_at as if it
// were a drive.
class FakeFormatOnImage : public ::testing::Test {
 protected:
  TempDir folder_;
  std::filesystem::path image_ = folder_.path() / "card.img";
};

TEST_F(FakeFormatOnImage, InvertsExactlyTheFirstTwoMebibytesAndASecondRunRestores) {
  // The image is three mebibytes of patterned bytes, so one mebibyte lies past the formatted
  // region and must come back unchanged.
  const auto original = testing::patterned_bytes(3 * 1024 * 1024);
  testing::write_file(image_, original);

  const auto first = fake_format_at(image_.string(), kNoSuchDrive);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, 2097152u);
  const auto formatted = testing::read_file(image_);
  ASSERT_EQ(formatted.size(), original.size());
  for (std::size_t i = 0; i < formatted.size(); ++i) {
    // Bytes below kFakeFormatSize must be the bitwise complement of the original, and the rest
    // must be untouched. Complementing twice gives each byte back, so the second run below must
    // restore the whole file exactly.
    const auto expected = i < kFakeFormatSize ? ~original[i] : original[i];
    ASSERT_EQ(formatted[i], expected) << "byte " << i;
  }

  const auto second = fake_format_at(image_.string(), kNoSuchDrive);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(*second, 2097152u);
  EXPECT_TRUE(testing::read_file(image_) == original);
}

TEST_F(FakeFormatOnImage, LogsEachStepAndCarriesOnWhenThePartitionTableCannotBeRefreshed) {
  // An image of exactly kFakeFormatSize bytes is just long enough for the read to succeed. With
  // drive 31 nothing is locked and the partition refresh fails. That failure must show up as a
  // warning, not as a failed call.
  testing::write_file(image_, std::vector<std::byte>(kFakeFormatSize));
  LogCapture log;
  ASSERT_TRUE(fake_format_at(image_.string(), kNoSuchDrive));

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].message, "Performing fake format on " + image_.string());
  EXPECT_EQ(lines[1].message, "Locked 0 volumes on disk 31");
  EXPECT_EQ(lines[2].message, "Updating partition table for PhysicalDrive31");
  EXPECT_EQ(lines[3].level, LogLevel::warn);
  // Only the start and end of the warning are fixed, because the system's error text between them
  // varies.
  const std::string missing_drive =
      "Failed to update partition table: Failed to open disk: " + platform::physical_drive_path(kNoSuchDrive) + ": ";
  EXPECT_TRUE(lines[3].message.starts_with(missing_drive)) << lines[3].message;
  EXPECT_TRUE(lines[3].message.ends_with(" (continuing anyway)")) << lines[3].message;
  EXPECT_EQ(lines[4].message, "Fake format complete: 2097152 bytes processed");
  // All five lines must carry the same target string.
  for (const auto& line : lines) EXPECT_EQ(line.target, "fake_format::disk_io::windows");
}

TEST_F(FakeFormatOnImage, ADriveSmallerThanTwoMebibytesIsLeftUntouched) {
  // A 1 MiB image comes up short on the read: 1048576 bytes instead of 2097152. The call fails
  // before anything is written, so the file must be identical afterwards.
  const auto original = testing::patterned_bytes(1024 * 1024);
  testing::write_file(image_, original);
  const auto result = fake_format_at(image_.string(), kNoSuchDrive);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Failed to read from disk: Only read 1048576 bytes, expected 2097152");
  EXPECT_TRUE(testing::read_file(image_) == original);
}

TEST_F(FakeFormatOnImage, AMissingDriveIsAnOpenFailure) {
  // No file was created at image_, so opening fails and the error text names that path.
  const auto result = fake_format_at(image_.string(), kNoSuchDrive);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text().starts_with("Failed to open disk: " + image_.string() + ": "))
      << result.error().text();
}

}  // namespace
}  // namespace corvane::service
