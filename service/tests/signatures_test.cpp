// The signature table and the format check on drives given as image files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fake_format/fake_format.h"
#include "signatures/format_signatures.h"
#include "support/log_capture.h"
#include "temp_dir.h"

namespace corvane::service {
namespace {

using testing::TempDir;

// One signature as the tests expect it: a display name, the byte offset of its pattern from the
// start of the drive, and the pattern bytes.
struct Row {
  const char* name;
  std::size_t offset;
  std::vector<std::uint8_t> pattern;
};

// The rows as the on-disk format documents give them, written out independently of the table in the code.
const std::vector<Row> kDocumentedRows{
    {"MBR (55 AA)", 510, {0x55, 0xAA}},
    {"GPT (EFI PART)", 512, {0x45, 0x46, 0x49, 0x20, 0x50, 0x41, 0x52, 0x54}},
    {"exFAT", 3, {0x45, 0x58, 0x46, 0x41, 0x54, 0x20, 0x20, 0x20}},
    {"NTFS", 3, {0x4E, 0x54, 0x46, 0x53, 0x20, 0x20, 0x20, 0x20}},
    {"MSDOS", 3, {0x4D, 0x53, 0x44, 0x4F, 0x53}},
    {"MSWIN", 3, {0x4D, 0x53, 0x57, 0x49, 0x4E}},
    {"mkfs.fat", 3, {0x6D, 0x6B, 0x66, 0x73, 0x2E, 0x66, 0x61, 0x74}},
    {"APFS (NXSB)", 32, {0x4E, 0x58, 0x53, 0x42}},
    {"HFS+ (H+)", 1024, {0x48, 0x2B}},
    {"ext2/3/4 (0xEF53)", 1080, {0x53, 0xEF}},
    {"XFS (XFSB)", 0, {0x58, 0x46, 0x53, 0x42}},
    {"mdadm v1.1", 0, {0xFC, 0x4E, 0x2B, 0xA9}},
    {"mdadm v1.2", 4096, {0xFC, 0x4E, 0x2B, 0xA9}},
    {"UDF (BEA01)", 32769, {0x42, 0x45, 0x41, 0x30, 0x31}},
    {"ISO9660 (CD001)", 32769, {0x43, 0x44, 0x30, 0x30, 0x31}},
    {"UDF (NSR02)", 32769, {0x4E, 0x53, 0x52, 0x30, 0x32}},
    {"UDF (NSR03)", 32769, {0x4E, 0x53, 0x52, 0x30, 0x33}},
    {"F2FS (0xF2F52010)", 1024, {0x10, 0x20, 0xF5, 0xF2}},
    {"Linux swap (SWAPSPACE2)", 4086, {0x53, 0x57, 0x41, 0x50, 0x53, 0x50, 0x41, 0x43, 0x45, 0x32}},
    {"Linux swap (SWAP-SPACE)", 4086, {0x53, 0x57, 0x41, 0x50, 0x2D, 0x53, 0x50, 0x41, 0x43, 0x45}},
    {"Btrfs (_BHRfS_M)", 65600, {0x5F, 0x42, 0x48, 0x52, 0x66, 0x53, 0x5F, 0x4D}},
};

// A buffer of size fill bytes with the pattern written at its offset; offset plus pattern length
// must not exceed size, e.g. GPT in 600 bytes fills bytes 512 to 519.
std::vector<std::byte> with_row(std::size_t size, const Row& row, std::byte fill = std::byte{0}) {
  std::vector<std::byte> data(size, fill);
  for (std::size_t i = 0; i < row.pattern.size(); ++i) data[row.offset + i] = static_cast<std::byte>(row.pattern[i]);
  return data;
}

// The name must be one of the names in kDocumentedRows.
const Row& row_named(std::string_view name) {
  return *std::ranges::find_if(kDocumentedRows, [&](const Row& row) { return row.name == name; });
}

// Names and offsets must match in the same order, since order decides which row wins when several
// match; the patterns are checked through detection below.
TEST(FormatSignatures, TableMatchesTheDocumentedRowsInOrder) {
  ASSERT_EQ(kFormatSignatures.size(), kDocumentedRows.size());
  for (std::size_t i = 0; i < kDocumentedRows.size(); ++i) {
    EXPECT_EQ(kFormatSignatures[i].name, kDocumentedRows[i].name) << "row " << i + 1;
    EXPECT_EQ(kFormatSignatures[i].offset, kDocumentedRows[i].offset) << kDocumentedRows[i].name;
  }
}

// kCheckWindowSize must reach past the furthest pattern plus the one-byte shift: Btrfs at 65600, 8
// bytes long, needs 65600 + 1 + 8 = 65609 bytes.
TEST(FormatSignatures, EveryRowIsFoundAtItsOffsetInACheckWindow) {
  for (const auto& row : kDocumentedRows) {
    EXPECT_EQ(detect_signature(with_row(kCheckWindowSize, row)), row.name);
    // One byte further along is not the signature.
    std::vector<std::byte> shifted(kCheckWindowSize);
    for (std::size_t i = 0; i < row.pattern.size(); ++i)
      shifted[row.offset + 1 + i] = static_cast<std::byte>(row.pattern[i]);
    // Only this row's name is ruled out; the test does not require that no other row matches.
    EXPECT_NE(detect_signature(shifted), row.name);
  }
}

// exFAT at 3 and the MBR bytes at 510 both match in 4096 bytes; MBR comes first in the table and
// is reported.
TEST(FormatSignatures, FirstMatchingRowWins) {
  auto data = with_row(4096, row_named("exFAT"));
  const auto& mbr = row_named("MBR (55 AA)");
  data[mbr.offset] = std::byte{0x55};
  data[mbr.offset + 1] = std::byte{0xAA};
  EXPECT_EQ(detect_signature(data), "MBR (55 AA)");
}

TEST(FormatSignatures, RowsThatDoNotFitTheBufferAreSkipped) {
  // 600 bytes: the GPT header at 512..520 fits, HFS+ at 1024 does not.
  EXPECT_EQ(detect_signature(with_row(600, row_named("GPT (EFI PART)"))), "GPT (EFI PART)");
  // 600 zero bytes match no row, so the GPT result above comes from its pattern alone.
  EXPECT_EQ(detect_signature(std::vector<std::byte>(600)), std::nullopt);
  // A pattern ending exactly at the end of the buffer is tried; one byte short is not.
  EXPECT_EQ(detect_signature(with_row(512, row_named("MBR (55 AA)"))), "MBR (55 AA)");
  const auto short_of_mbr = with_row(512, row_named("MBR (55 AA)"));
  // The MBR pattern spans bytes 510 and 511, so 511 bytes leave it one byte short.
  EXPECT_EQ(detect_signature(std::span(short_of_mbr).first(511)), std::nullopt);
  // An empty buffer fits no row.
  EXPECT_EQ(detect_signature({}), std::nullopt);
}

// Writes the bytes as drive.img in a fresh folder and checks that file; on a failed check the
// error is reported and an unknown_format status with text "check failed" is returned.
class FormatCheck : public ::testing::Test {
 protected:
  TempDir folder_;

  FormatStatus check(const std::vector<std::byte>& drive) {
    const auto path = folder_.path() / "drive.img";
    testing::write_file(path, drive);
    const auto status = check_format_at(path.string());
    EXPECT_TRUE(status) << (status ? "" : status.error().text());
    return status.value_or(FormatStatus{FormatStatus::Kind::unknown_format, "check failed"});
  }
};

// Flips every bit, e.g. 0x55 0xAA becomes 0xAA 0x55.
std::vector<std::byte> inverted(std::vector<std::byte> bytes) {
  for (auto& byte : bytes) byte = ~byte;
  return bytes;
}

// A pattern found as written gives NormalDisk, one found only after inverting the bytes gives
// FakeFormatted; a GPT header with no MBR bytes is still a normal disk.
TEST_F(FormatCheck, TellsNormalInvertedAndUnknownDrivesApart) {
  const auto mbr = with_row(kCheckWindowSize, row_named("MBR (55 AA)"));
  const auto gpt_without_mbr = with_row(kCheckWindowSize, row_named("GPT (EFI PART)"));
  const auto btrfs = with_row(kCheckWindowSize, row_named("Btrfs (_BHRfS_M)"));

  EXPECT_EQ(check(mbr).text(), R"x(NormalDisk { signature: "MBR (55 AA)" })x");
  EXPECT_EQ(check(gpt_without_mbr).text(), R"x(NormalDisk { signature: "GPT (EFI PART)" })x");
  EXPECT_EQ(check(inverted(mbr)).text(), R"x(FakeFormatted { signature: "MBR (55 AA)" })x");
  EXPECT_EQ(check(inverted(btrfs)).text(), R"x(FakeFormatted { signature: "Btrfs (_BHRfS_M)" })x");
  // All zero reads as nothing, and all 0xFF inverted is zero again.
  EXPECT_EQ(check(std::vector<std::byte>(kCheckWindowSize)).text(), "UnknownFormat");
  EXPECT_EQ(check(std::vector<std::byte>(kCheckWindowSize, std::byte{0xFF})).text(), "UnknownFormat");
}

TEST_F(FormatCheck, ASmallDriveIsCheckedOnWhatItHolds) {
  // 1100 bytes hold the ext superblock magic at 1080; the Btrfs row lies beyond and is skipped.
  EXPECT_EQ(check(inverted(with_row(1100, row_named("ext2/3/4 (0xEF53)")))).text(),
            R"x(FakeFormatted { signature: "ext2/3/4 (0xEF53)" })x");
}

// Exactly two messages, in this order, are logged per check; the first at info level under the
// given target.
TEST_F(FormatCheck, LogsTheCheckAndItsResult) {
  testing::LogCapture log;
  const auto path = folder_.path() / "drive.img";
  testing::write_file(path, with_row(kCheckWindowSize, row_named("NTFS")));
  ASSERT_TRUE(check_format_at(path.string()));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "Checking fake format on " + path.string(),
                                "Check result for " + path.string() + R"x(: NormalDisk { signature: "NTFS" })x"}));
  EXPECT_TRUE(
      log.contains(LogLevel::info, "fake_format::disk_io::windows", "Checking fake format on " + path.string()));
}

// The error names the path and is followed by text that is not compared.
TEST_F(FormatCheck, MissingDriveIsAnOpenFailure) {
  const auto path = (folder_.path() / "absent.img").string();
  const auto status = check_format_at(path);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().text().starts_with("Failed to open disk: " + path + ": ")) << status.error().text();
}

}  // namespace
}  // namespace corvane::service
