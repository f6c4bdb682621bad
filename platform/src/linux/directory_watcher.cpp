#include "corvane/platform/directory_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corvane/platform/linux/unique_fd.h"
#include "corvane/platform/system_error.h"

namespace corvane::platform {
namespace {

constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

std::string joinPath(const std::string& folder, std::string_view name) {
  if (folder.ends_with('/')) return folder + std::string(name);
  return folder + '/' + std::string(name);
}

bool isBelow(const std::string& path, const std::string& folder) {
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// Some file systems (network and FUSE mounts among them) leave the entry type unknown; a folder
// taken for a file there would go unwatched, and copies into it unseen.
bool isFolderEntry(const dirent& entry, const std::string& path) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A closedir that never leaks on an early return.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

struct DirectoryWatcher::Impl {
  UniqueFd inotify;
  UniqueFd wake;  // eventfd: written once to end the thread
  EventHandler onEvent;
  ErrorHandler onError;
  // Touched by start() before the thread runs, and by the thread alone afterwards.
  std::unordered_map<int, std::string> folderByWatch;
  std::thread thread;

  struct PendingMove {
    std::string path;
    bool isDirectory;
  };

  // Watches folder and every folder below it. A folder that appeared after the watch started is
  // reported once its own watch exists, so whoever sees it created can rely on changes inside it being
  // seen; its entries are reported as created too, as they may have been written before that.
  std::expected<void, WatchError> watchTree(const std::string& folder, bool isNew) {
    const int watch = ::inotify_add_watch(inotify.get(), folder.c_str(), kWatchMask);
    if (watch < 0) return std::unexpected(WatchError{folder, system_error_text(last_system_error())});
    folderByWatch[watch] = folder;
    if (isNew) onEvent({DirectoryEventKind::created, folder, {}, true});

    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return std::unexpected(WatchError{folder, system_error_text(last_system_error())});
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = joinPath(folder, name);
      if (isFolderEntry(*entry, path)) {
        if (auto watched = watchTree(path, isNew); !watched) onError(watched.error().text());
      } else if (isNew) {
        onEvent({DirectoryEventKind::created, path, {}, false});
      }
    }
    return {};
  }

  void forgetTree(const std::string& folder) {
    std::erase_if(folderByWatch, [&](const auto& item) {
      if (!isBelow(item.second, folder)) return false;
      ::inotify_rm_watch(inotify.get(), item.first);
      return true;
    });
  }

  void renameTree(const std::string& from, const std::string& to) {
    for (auto& [watch, folder] : folderByWatch) {
      if (isBelow(folder, from)) folder = to + folder.substr(from.size());
    }
  }

  void watchNewFolder(const std::string& path) {
    if (auto watched = watchTree(path, true); !watched) onError(watched.error().text());
  }


  void handle(const inotify_event& event, std::unordered_map<std::uint32_t, PendingMove>& pendingMoves) {
    if (event.mask & IN_Q_OVERFLOW) {
      onError("The event queue overflowed; some changes were lost");
      return;
    }
    const auto folder = folderByWatch.find(event.wd);
    if (folder == folderByWatch.end()) return;
    if (event.mask & IN_IGNORED) {
      folderByWatch.erase(folder);
      return;
    }
    if (event.len == 0) return;
    const std::string path = joinPath(folder->second, event.name);
    const bool isDirectory = event.mask & IN_ISDIR;

    if (event.mask & IN_CREATE) {
      if (isDirectory) {
        watchNewFolder(path);
      } else {
        onEvent({DirectoryEventKind::created, path, {}, false});
      }
    } else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
      onEvent({DirectoryEventKind::modified, path, {}, isDirectory});
    } else if (event.mask & IN_DELETE) {
      onEvent({DirectoryEventKind::deleted, path, {}, isDirectory});
    } else if (event.mask & IN_MOVED_FROM) {
      pendingMoves[event.cookie] = {path, isDirectory};
    } else if (event.mask & IN_MOVED_TO) {
      const auto source = pendingMoves.find(event.cookie);
      if (source == pendingMoves.end()) {
        // Moved in from outside the tree: new here.
        if (isDirectory) {
          watchNewFolder(path);
        } else {
          onEvent({DirectoryEventKind::created, path, {}, false});
        }
        return;
      }
      if (isDirectory) renameTree(source->second.path, path);
      onEvent({DirectoryEventKind::moved, source->second.path, path, isDirectory});
      pendingMoves.erase(source);
    }
  }

  void run() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      pollfd fds[] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        onError("Waiting for changes failed: " + system_error_text(last_system_error()));
        return;
      }
      if (fds[1].revents) return;
      const ssize_t length = ::read(inotify.get(), buffer.data(), buffer.size());
      if (length <= 0) continue;

      std::unordered_map<std::uint32_t, PendingMove> pendingMoves;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
        handle(*event, pendingMoves);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      // A move whose other half is not in the same read left the tree: it is gone from here.
      for (const auto& [cookie, moved] : pendingMoves) {
        if (moved.isDirectory) forgetTree(moved.path);
        onEvent({DirectoryEventKind::deleted, moved.path, {}, moved.isDirectory});
      }
    }
  }
};

std::expected<std::unique_ptr<DirectoryWatcher>, WatchError> DirectoryWatcher::start(const std::string& root,
                                                                                     EventHandler onEvent,
                                                                                     ErrorHandler onError) {
  auto impl = std::make_unique<Impl>();
  impl->onEvent = std::move(onEvent);
  impl->onError = std::move(onError);
  impl->inotify = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!impl->inotify) return std::unexpected(WatchError{root, system_error_text(last_system_error())});
  impl->wake = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!impl->wake) return std::unexpected(WatchError{root, system_error_text(last_system_error())});

  std::string folder = root;
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  if (auto watched = impl->watchTree(folder, false); !watched) return std::unexpected(watched.error());

  impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(std::move(impl)));
}

DirectoryWatcher::DirectoryWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DirectoryWatcher::~DirectoryWatcher() {
  const std::uint64_t one = 1;
  // An eventfd write of 1 cannot fail short of a counter overflow, which a single write never reaches.
  [[maybe_unused]] const auto written = ::write(impl_->wake.get(), &one, sizeof one);
  impl_->thread.join();
}

}  // namespace corvane::platform
