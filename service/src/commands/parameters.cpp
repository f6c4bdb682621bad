/*
 * Turns a request's JSON params into checked values. Each function returns either the value or the
 * complete error text the response will carry. The read_ functions check only the shape of a
 * member. The accept_ functions also run the drive guards and put "Security check failed: " in
 * front of any refusal. Which volume member is read is fixed at compile time: a one-character
 * drive_letter on Windows, and an absolute mount_point elsewhere.
 */
#include "commands/parameters.h"

#include "corvane/platform/drive_number.h"

namespace corvane::service {
namespace {

using nlohmann::json;

// A params value that is not an object, including the null of an absent params, counts as having
// no members, so every reader reports it as a missing parameter.
const json* member(const json& params, const char* name) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(name);
  return found == params.end() ? nullptr : &*found;
}

std::string security_failure(const SecurityError& error) { return "Security check failed: " + error.text(); }

#ifdef _WIN32
constexpr const char* kVolumeRejection = "Missing or invalid 'drive_letter' parameter (expected single character)";

// "e" becomes "E"; other characters stay as they are.
std::expected<char, std::string> read_drive_letter(const json& params) {
  const json* letter = member(params, "drive_letter");
  // The length is counted in bytes, so a multi-byte UTF-8 character such as "é" is rejected here.
  if (!letter || !letter->is_string() || letter->get_ref<const std::string&>().size() != 1) {
    return std::unexpected(kVolumeRejection);
  }
  // Any single byte passes here, digits included; only accept_volume limits it to letters.
  return letter->get_ref<const std::string&>()[0];
}

// Only ASCII a-z are shifted, so '1' or '*' stay as they are and are then refused by
// accept_volume's A-Z test.
char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
#else
constexpr const char* kVolumeRejection = "Missing or invalid 'mount_point' parameter (expected absolute path)";

std::expected<std::string, std::string> read_mount_point(const json& params) {
  const json* mount_point = member(params, "mount_point");
  // Only the leading '/' is checked; the path is passed on exactly as written.
  if (!mount_point || !mount_point->is_string() || !mount_point->get_ref<const std::string&>().starts_with('/')) {
    return std::unexpected(kVolumeRejection);
  }
  return mount_point->get<std::string>();
}
#endif

}  // namespace

std::expected<std::uint64_t, std::string> read_drive_number(const json& params) {
  const json* number = member(params, "drive_number");
  // Fractions (2.0) are floats to the reader; negative numbers are its only signed integers (and -0).
  if (!number || !number->is_number_integer() || (!number->is_number_unsigned() && number->get<std::int64_t>() < 0)) {
    return std::unexpected("Missing or invalid 'drive_number' parameter");
  }
  // There is no upper bound here, so 5000 is returned as is; the range is left to
  // validate_physical_drive in accept_physical_drive.
  return number->get<std::uint64_t>();
}

std::expected<std::uint32_t, std::string> accept_physical_drive(const json& params, const GuardSettings& guards) {
  // A shape error keeps its own text; only a guard refusal gets the security prefix.
  const auto number = read_drive_number(params);
  if (!number) return std::unexpected(number.error());
  if (auto checked = validate_physical_drive(*number, guards); !checked) {
    return std::unexpected(security_failure(checked.error()));
  }
  return static_cast<std::uint32_t>(*number);  // at most 99 once checked
}

#ifdef _WIN32
std::expected<VolumeRequest, std::string> read_volume(const json& params) {
  const auto letter = read_drive_letter(params);
  if (!letter) return std::unexpected(letter.error());
  // The volume member carries the upper-cased letter and the as_given member the letter as sent,
  // so "e" gives {"E:", "e:"}.
  return VolumeRequest{std::string{upper_case(*letter), ':'}, std::string{*letter, ':'}};
}

std::expected<std::string, std::string> accept_volume(const json& params, const GuardSettings& guards) {
  const auto letter = read_drive_letter(params);
  if (!letter) return std::unexpected(letter.error());
  const char upper = upper_case(*letter);
  // This runs before the guard, so a digit or a symbol gets this message rather than a guard
  // refusal.
  if (upper < 'A' || upper > 'Z') return std::unexpected("Drive letter must be A-Z");
  if (auto checked = validate_volume(std::string(1, upper), guards); !checked) {
    return std::unexpected(security_failure(checked.error()));
  }
  return std::string{upper, ':'};
}

std::expected<std::string, std::string> accept_eject_target(const json& params, const GuardSettings& guards) {
  return accept_volume(params, guards);
}
#else
std::expected<VolumeRequest, std::string> read_volume(const json& params) {
  const auto mount_point = read_mount_point(params);
  if (!mount_point) return std::unexpected(mount_point.error());
  // On Linux the mount point is both the operation target and the name used in the log.
  return VolumeRequest{*mount_point, *mount_point};
}

std::expected<std::string, std::string> accept_volume(const json& params, const GuardSettings& guards) {
  const auto mount_point = read_mount_point(params);
  if (!mount_point) return std::unexpected(mount_point.error());
  if (auto checked = validate_volume(*mount_point, guards); !checked) {
    return std::unexpected(security_failure(checked.error()));
  }
  return *mount_point;
}

std::expected<std::string, std::string> accept_eject_target(const json& params, const GuardSettings& guards) {
  // The presence of drive_number, not its validity, picks the path, so an invalid drive_number
  // fails even when a valid mount_point is also given.
  if (!member(params, "drive_number")) return accept_volume(params, guards);
  const auto drive = accept_physical_drive(params, guards);
  if (!drive) return std::unexpected(drive.error());
  // The target is then the drive's device path rather than a mount point.
  return platform::physical_drive_path(*drive);
}
#endif

}  // namespace corvane::service
