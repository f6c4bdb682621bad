#pragma once
// The app's own unmount, mount and eject of a volume by its mount path (the service does the raw-drive work).
#include <expected>
#include <string>
#include <string_view>

namespace corvane::platform {

// What is needed to put an unmounted volume back: Windows keeps the volume name (\\?\Volume{GUID}\) in
// source; Linux the mount source, filesystem type and options.
struct UnmountedVolume {
  std::string source;
  std::string type;
  std::string options;
};

// Error texts: "Could not get volume GUID for {path}" / "Failed to dismount {path}" (Windows),
// "Could not find the mount of {path}" / "Failed to dismount {path}" (Linux).
std::expected<UnmountedVolume, std::string> unmount_volume(std::string_view path);

// Error text: "Failed to mount {path}".
std::expected<void, std::string> mount_volume(const UnmountedVolume& volume, std::string_view path);

// Dismounts the volume and ejects its medium. Error text: "Failed to eject {path}".
std::expected<void, std::string> eject_volume(std::string_view path);

}  // namespace corvane::platform
