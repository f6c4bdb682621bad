#pragma once
// Which mount point a path lives on and which device a mount point belongs to.
#include <expected>
#include <string>
#include <string_view>

namespace corvane::platform {

// True when the folder is the root of a mounted volume (a drive root or a folder mount point).
std::expected<bool, std::string> is_mount_point(std::string_view folder);

// The mount point holding the path, without trailing separator ("E:" for E:\DCIM\100, "/media/card" for
// /media/card/DCIM).
std::expected<std::string, std::string> find_mount_point(std::string_view path);

// The volume behind a mount point: Windows \\?\Volume{GUID}\ (a network path comes back unchanged); Linux the
// mount source ("/dev/sdb1", network mounts as "//server/share").
std::expected<std::string, std::string> device_of_mount_point(std::string_view path);

}  // namespace corvane::platform
