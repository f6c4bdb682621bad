/*
 * Finds the executable of a process through its /proc entry. The process folder is opened once,
 * and both reading the exe link and statting it go through that descriptor, so both refer to the
 * same process. The link text is returned only when the file it names is the file the process
 * runs.
 */
#include "corvane/platform/process_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "corvane/platform/linux/unique_fd.h"

namespace corvane::platform {
namespace {

// readlinkat writes no terminator; a result that fills the whole buffer may be cut off, so it is
// reported as ENAMETOOLONG.
std::expected<std::string, std::uint32_t> read_link(int folder, const char* name) {
  char path[PATH_MAX];
  const ssize_t length = ::readlinkat(folder, name, path, sizeof path);
  if (length < 0) return std::unexpected(static_cast<std::uint32_t>(errno));
  if (static_cast<std::size_t>(length) == sizeof path) return std::unexpected(std::uint32_t{ENAMETOOLONG});
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

std::expected<std::string, ProcessImageError> process_executable_path(std::uint32_t process_id) {
  const std::string process_folder = "/proc/" + std::to_string(process_id);
  const UniqueFd process(::open(process_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!process)
    return std::unexpected(ProcessImageError{ProcessImageError::Kind::open_process, static_cast<std::uint32_t>(errno)});
  auto path = read_link(process.get(), "exe");
  if (!path) return std::unexpected(ProcessImageError{ProcessImageError::Kind::image_path, path.error()});
  // The link's text is the path in the process's own mount namespace; only the file the process runs counts.
  struct stat running {};
  struct stat named {};
  // Device and inode of the running image must match those of the named path; a failed stat or a
  // mismatch, e.g. a file deleted or replaced since the start, gives ENOENT.
  if (::fstatat(process.get(), "exe", &running, 0) != 0 || ::stat(path->c_str(), &named) != 0 ||
      running.st_dev != named.st_dev || running.st_ino != named.st_ino) {
    return std::unexpected(ProcessImageError{ProcessImageError::Kind::image_path, std::uint32_t{ENOENT}});
  }
  return *path;
}

std::expected<std::string, std::uint32_t> current_executable_path() { return read_link(AT_FDCWD, "/proc/self/exe"); }

}  // namespace corvane::platform
