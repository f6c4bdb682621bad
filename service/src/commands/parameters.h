#pragma once
// Reading and checking the parameters of a request. Each returns the value or the full error text of the
// response.
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "guards/drive_guards.h"

namespace corvane::service {

// "drive_number": a non-negative JSON integer.
std::expected<std::uint64_t, std::string> read_drive_number(const nlohmann::json& params);

// "drive_number" that passed the physical-drive check.
std::expected<std::uint32_t, std::string> accept_physical_drive(const nlohmann::json& params,
                                                                const GuardSettings& guards);

// A volume as the request names it: Windows "drive_letter" (volume "E:"), Linux "mount_point".
struct VolumeRequest {
  std::string volume;    // what the volume operations take
  std::string as_given;  // for the log, as the request wrote it
};
std::expected<VolumeRequest, std::string> read_volume(const nlohmann::json& params);

// A volume that passed the letter range and the volume check (dismount, eject).
std::expected<std::string, std::string> accept_volume(const nlohmann::json& params, const GuardSettings& guards);

// What "eject" ejects: the volume, or on Linux also a whole drive by "drive_number" (a mount point is gone
// once unmounted, so the app asks for the drive number first).
std::expected<std::string, std::string> accept_eject_target(const nlohmann::json& params, const GuardSettings& guards);

}  // namespace corvane::service
