// The fake format, the format check and the volume commands on real loop-device cards with exFAT.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/handle_command.h"
#include "fake_format/fake_format.h"
#include "support/log_capture.h"
#include "loop_card.h"

namespace corvane::service {
namespace {

using testing::LogCapture;
using testing::LoopCard;

// These settings read the real /sys and admit loop devices. command() passes them to every
// request.
const GuardSettings kLoopDevicesAdmitted{"/sys", true};
constexpr std::string_view kDiskIoLog = "fake_format::disk_io::windows";

// Creates a card from the braced Options, or skips the test with the creation error. The result is
// moved into a variable named card.
#define CREATE_CARD_OR_SKIP(card, ...)                        \
  auto card##_made = LoopCard::create(LoopCard::Options __VA_ARGS__); \
  if (!card##_made) GTEST_SKIP() << card##_made.error();      \
  auto card = std::move(*card##_made)

void write_text(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string read_text(const std::filesystem::path& file) {
  std::ifstream stream(file);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Sends a request text through parse, handle and serialize, as the service would, but in-process.
// A parse failure becomes a plain "Invalid JSON" string.
std::string command(const std::string& text) {
  const auto request = parse_request(text);
  if (!request) return "Invalid JSON: " + request.error();
  return serialize_response(handle_command(*request, kLoopDevicesAdmitted));
}

std::string drive_request(std::string_view name, std::uint32_t drive) {
  return R"({"command":")" + std::string(name) + R"(","params":{"drive_number":)" + std::to_string(drive) + "}}";
}

std::string volume_request(std::string_view name, const std::filesystem::path& mount_point) {
  return R"({"command":")" + std::string(name) + R"(","params":{"mount_point":")" + mount_point.string() + "\"}}";
}

// A loop device still open elsewhere (the FUSE daemon closes it just after the unmount) is detached when
// that last user lets go.
bool detached_soon(const LoopCard& card) {
  for (int wait = 0; wait < 40 && card.is_attached(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !card.is_attached();
}

// Complements the first kFakeFormatSize bytes, or fewer if the image is shorter. This is the same
// change a fake format makes, so the tests can compute the image they expect.
std::vector<std::byte> first_bytes_inverted(std::vector<std::byte> bytes) {
  for (std::size_t i = 0; i < kFakeFormatSize && i < bytes.size(); ++i) bytes[i] = ~bytes[i];
  return bytes;
}

// Runs a whole cycle on a mounted card: write two files, see the card reported as normal and safe,
// then fake format it through the command. The format must lock and dismount the one volume, after
// which the card reads as fake formatted and refuses to mount. A direct fake_format then restores
// the card, and mounting again must show both files unchanged.
void expect_mounted_card_is_locked_away_and_restored(LoopCard& card, const std::string& volume_device) {
  const std::uint32_t drive = card.drive_number();
  ASSERT_TRUE(card.mount());
  write_text(card.mount_point() / "DSC0001.JPG", "first frame");
  write_text(card.mount_point() / "DSC0002.JPG", std::string(300000, 'x'));

  EXPECT_EQ(command(drive_request("check_format", drive)),
            R"({"success":true,"data":{"exit_code":1,"is_fake_formatted":false,"is_safe_to_fake_format":true,)"
            R"x("should_warn_before_fake_format":false,"status":"normal_disk: MBR (55 AA)"}})x"
            "\n");
  {
    LogCapture log;
    EXPECT_EQ(command(drive_request("fake_format", drive)),
              "{\"success\":true,\"data\":{\"bytes_processed\":2097152}}\n");
    EXPECT_TRUE(log.contains(LogLevel::info, kDiskIoLog, "Locked and dismounted volume: " + volume_device));
    EXPECT_TRUE(log.contains(LogLevel::info, kDiskIoLog, "Locked 1 volumes on disk " + std::to_string(drive)));
  }
  EXPECT_FALSE(card.is_mounted());
  // The image is read just before the restore so the restore can be checked against it: afterwards
  // the first 2 MiB must be complemented again.
  const auto fake_formatted = testing::read_file(card.image());
  EXPECT_EQ(command(drive_request("check_format", drive)),
            R"({"success":true,"data":{"exit_code":0,"is_fake_formatted":true,"is_safe_to_fake_format":false,)"
            R"x("should_warn_before_fake_format":false,"status":"fake_formatted: MBR (55 AA)"}})x"
            "\n");
  EXPECT_FALSE(card.mount()) << "a fake-formatted card must not mount";

  // The restore calls fake_format directly instead of going through the command.
  const auto restored = fake_format(drive);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(*restored, 2097152u);
  EXPECT_TRUE(testing::read_file(card.image()) == first_bytes_inverted(fake_formatted));
  const auto status = check_format(drive);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), R"x(NormalDisk { signature: "MBR (55 AA)" })x");

  ASSERT_TRUE(card.mount());
  EXPECT_EQ(read_text(card.mount_point() / "DSC0001.JPG"), "first frame");
  EXPECT_EQ(read_text(card.mount_point() / "DSC0002.JPG"), std::string(300000, 'x'));
}

TEST(LoopCardFakeFormat, MountedCardIsLockedAwayInvertedAndRestored) {
  // On a whole-disk card the locked volume is the device itself.
  CREATE_CARD_OR_SKIP(card, {});
  expect_mounted_card_is_locked_away_and_restored(*card, card->device());
}

TEST(LoopCardFakeFormat, PartitionedCardIsLockedAwayInvertedAndRestored) {
  // On a partitioned card the locked volume is the partition device, and after the restore the
  // system must see that partition again.
  CREATE_CARD_OR_SKIP(card, {.layout = LoopCard::Layout::mbr_partition});
  expect_mounted_card_is_locked_away_and_restored(*card, card->volume_device());
  EXPECT_TRUE(card->has_partition_device()) << "the restored partition table is read again";
}

TEST(LoopCardFakeFormat, TwoRunsRestoreTheWholeImageByteForByte) {
  CREATE_CARD_OR_SKIP(card, {});
  // The image is read before, between and after two runs. The middle state must equal the first 2
  // MiB complemented, and the final state must equal the original.
  const auto before = testing::read_file(card->image());
  const auto first = fake_format(card->drive_number());
  ASSERT_TRUE(first) << first.error().text();
  const auto between = testing::read_file(card->image());
  EXPECT_TRUE(between == first_bytes_inverted(before));
  ASSERT_TRUE(fake_format(card->drive_number()));
  EXPECT_TRUE(testing::read_file(card->image()) == before);
}

TEST(LoopCardFakeFormat, DeviceSmallerThanTwoMebibytesIsRefusedUnchanged) {
  // A 1 MiB card without a file system is too small for the 2 MiB read.
  CREATE_CARD_OR_SKIP(card, {.size = 1024 * 1024, .exfat = false});
  // Known bytes are written at the start of the image so the comparison after the refused format
  // checks real content.
  std::fstream(card->image(), std::ios::in | std::ios::out | std::ios::binary).write("camera data", 11);
  const auto before = testing::read_file(card->image());
  EXPECT_EQ(command(drive_request("fake_format", card->drive_number())),
            "{\"success\":false,\"error\":\"Fake format failed: Failed to read from disk: Only read 1048576 bytes, "
            "expected 2097152\"}\n");
  EXPECT_TRUE(testing::read_file(card->image()) == before);
}

TEST(LoopCardFakeFormat, AWriteThatCannotReachTheMediumIsAFailureNotSuccess) {
  // The device takes the 2 MiB into its cache, but the image behind it has room for 1 MiB only: the flush
  // is where the loss shows.
  CREATE_CARD_OR_SKIP(card, {.size = 4 * 1024 * 1024, .exfat = false, .image_room = 1024 * 1024});
  // The device takes the full 2 MiB into its cache, but the image behind it has only 1 MiB of
  // room. The format must therefore report the write error with errno 5, not success.
  EXPECT_EQ(command(drive_request("fake_format", card->drive_number())),
            "{\"success\":false,\"error\":\"Fake format failed: Failed to write to disk: " + card->device() +
                ": Input/output error (errno 5)\"}\n");
}

TEST(LoopCardGuards, LoopDevicesAreRefusedUnlessAdmitted) {
  CREATE_CARD_OR_SKIP(card, {});
  ASSERT_TRUE(card->mount());
  const auto drive = card->drive_number();
  // With default guards the loop device is refused both by drive number and by mount point. With
  // loop devices admitted, both checks pass.
  const auto refused = validate_physical_drive(drive);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Drive is not removable: " + card->device());
  const auto volume_refused = validate_volume(card->mount_point().string());
  ASSERT_FALSE(volume_refused);
  EXPECT_EQ(volume_refused.error().text(),
            "Drive is not removable: " + card->mount_point().string() + "  is a loop device");
  EXPECT_TRUE(validate_physical_drive(drive, kLoopDevicesAdmitted));
  EXPECT_TRUE(validate_volume(card->mount_point().string(), kLoopDevicesAdmitted));
}

TEST(LoopCardVolumes, DriveNumberDismountAndBusyVolume) {
  CREATE_CARD_OR_SKIP(card, {});
  ASSERT_TRUE(card->mount());
  const auto drive = card->drive_number();
  // get_drive_number for the mount point must return the card's own drive number.
  EXPECT_EQ(command(volume_request("get_drive_number", card->mount_point())),
            "{\"success\":true,\"data\":{\"drive_number\":" + std::to_string(drive) + "}}\n");
  {
    write_text(card->mount_point() / "open.txt", "busy");
    // The open stream keeps the volume busy, so both dismount and eject fail the lock and leave
    // the card mounted and attached.
    std::ifstream busy(card->mount_point() / "open.txt");
    ASSERT_TRUE(busy);
    EXPECT_EQ(command(volume_request("dismount", card->mount_point())),
              "{\"success\":false,\"error\":\"Dismount failed: I/O error: Lock failed: error code 16\"}\n");
    // An eject whose dismount fails never ejects.
    EXPECT_EQ(command(drive_request("eject", drive)),
              "{\"success\":false,\"error\":\"Eject failed: I/O error: Lock failed: error code 16\"}\n");
    EXPECT_TRUE(card->is_mounted());
    EXPECT_TRUE(card->is_attached());
  }
  LogCapture log;
  // The stream closed when its scope ended, so the dismount now succeeds. A dismount alone leaves
  // the loop device attached.
  EXPECT_EQ(command(volume_request("dismount", card->mount_point())), "{\"success\":true}\n");
  EXPECT_FALSE(card->is_mounted());
  EXPECT_TRUE(card->is_attached());
  EXPECT_TRUE(
      log.contains(LogLevel::info, kDiskIoLog, "Volume " + card->mount_point().string() + " dismounted successfully"));
}

TEST(LoopCardVolumes, EjectByMountPointDetachesTheLoopDevice) {
  CREATE_CARD_OR_SKIP(card, {});
  ASSERT_TRUE(card->mount());
  // Eject by mount point both unmounts and detaches. The detach is polled because the device may
  // still be open elsewhere for a moment.
  EXPECT_EQ(command(volume_request("eject", card->mount_point())), "{\"success\":true}\n");
  EXPECT_FALSE(card->is_mounted());
  EXPECT_TRUE(detached_soon(*card));
}

TEST(LoopCardVolumes, EjectByDriveNumberUnmountsEveryMountFirst) {
  CREATE_CARD_OR_SKIP(card, {});
  ASSERT_TRUE(card->mount());
  LogCapture log;
  // Eject by drive number must unmount the card before detaching it, and it logs the device as
  // ejected.
  EXPECT_EQ(command(drive_request("eject", card->drive_number())), "{\"success\":true}\n");
  EXPECT_FALSE(card->is_mounted());
  EXPECT_TRUE(detached_soon(*card));
  EXPECT_TRUE(log.contains(LogLevel::info, kDiskIoLog, "Volume " + card->device() + " ejected successfully"));
}

}  // namespace
}  // namespace corvane::service
