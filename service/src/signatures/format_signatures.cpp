/*
 * Holds the table of marks to look for and finds the first of them present in a buffer read from
 * the start of a drive.
 */
#include "signatures/format_signatures.h"

#include <cstring>

namespace corvane::service {

using namespace std::string_view_literals;

// Multi-byte magic numbers are written as they lie on disk (little-endian).
const std::array<FormatSignature, 21> kFormatSignatures{{
    {"MBR (55 AA)", "\x55\xAA"sv, 510},
    {"GPT (EFI PART)", "EFI PART"sv, 512},
    {"exFAT", "EXFAT   "sv, 3},
    {"NTFS", "NTFS    "sv, 3},
    {"MSDOS", "MSDOS"sv, 3},
    {"MSWIN", "MSWIN"sv, 3},
    {"mkfs.fat", "mkfs.fat"sv, 3},
    {"APFS (NXSB)", "NXSB"sv, 32},
    {"HFS+ (H+)", "H+"sv, 1024},
    {"ext2/3/4 (0xEF53)", "\x53\xEF"sv, 1080},
    {"XFS (XFSB)", "XFSB"sv, 0},
    {"mdadm v1.1", "\xFC\x4E\x2B\xA9"sv, 0},
    {"mdadm v1.2", "\xFC\x4E\x2B\xA9"sv, 4096},
    {"UDF (BEA01)", "BEA01"sv, 32769},
    {"ISO9660 (CD001)", "CD001"sv, 32769},
    {"UDF (NSR02)", "NSR02"sv, 32769},
    {"UDF (NSR03)", "NSR03"sv, 32769},
    {"F2FS (0xF2F52010)", "\x10\x20\xF5\xF2"sv, 1024},
    {"Linux swap (SWAPSPACE2)", "SWAPSPACE2"sv, 4086},
    {"Linux swap (SWAP-SPACE)", "SWAP-SPACE"sv, 4086},
    {"Btrfs (_BHRfS_M)", "_BHRfS_M"sv, 65600},
}};

std::optional<std::string_view> detect_signature(std::span<const std::byte> data) {
  for (const auto& signature : kFormatSignatures) {
    // A row needs offset plus pattern length bytes: with 512 bytes read, MBR at 510 is checked and
    // GPT at 512 is skipped, so a short buffer can match only the early rows.
    if (signature.offset + signature.pattern.size() > data.size()) continue;
    // Row order decides overlaps: MBR comes first, so any data with its mark at 510 is named MBR
    // even when a GPT header follows.
    if (std::memcmp(data.data() + signature.offset, signature.pattern.data(), signature.pattern.size()) == 0) {
      return signature.name;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::service
