#pragma once
// What the app's disk list needs to know about a Linux drive beyond the drive guards' facts.
#include <optional>
#include <string>

namespace corvane::platform::block_devices {

// The whole drive ("sdb") under a device node ("/dev/sdb1"), or nothing when the path is no block device.
std::optional<std::string> disk_of_node(const std::string& device_node);

// A card's drive: removable media (an SD card in an MMC host included), or on USB or FireWire. Loop devices
// only when CORVANE_ALLOW_LOOP_DEVICES=1.
bool is_card_drive(const std::string& disk);

// A card reader without a card reports a size of zero.
bool has_medium(const std::string& disk);

struct DiskDescription {
  std::string media_name;
  std::string vendor;
  std::string model;
};
DiskDescription describe_disk(const std::string& disk);

}  // namespace corvane::platform::block_devices
