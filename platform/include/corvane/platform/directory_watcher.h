#pragma once
// Recursive watching of one folder tree: every file and folder change below the root, folders created
// later included, reported on the watcher's own thread until the watcher is destroyed.
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace corvane::platform {

enum class DirectoryEventKind { created, modified, deleted, moved };

struct DirectoryEvent {
  DirectoryEventKind kind;
  std::string path;             // full path (UTF-8); for a move, the source path
  std::string destinationPath;  // for a move, where the entry went; empty otherwise
  bool isDirectory = false;     // unknown for a deletion on Windows, then false

  bool operator==(const DirectoryEvent&) const = default;
};

struct WatchError {
  std::string path;
  std::string detail;

  std::string text() const { return "Cannot watch " + path + ": " + detail; }
};

class DirectoryWatcher {
public:
  // Both run on the watcher thread, one call at a time and in the order the system reported the changes.
  using EventHandler = std::function<void(const DirectoryEvent&)>;
  // A problem that does not end the watch, such as lost events when the system's queue overflowed.
  using ErrorHandler = std::function<void(const std::string& error)>;

  // Every folder that exists below root is watched when this returns.
  static std::expected<std::unique_ptr<DirectoryWatcher>, WatchError> start(const std::string& root,
                                                                             EventHandler onEvent,
                                                                             ErrorHandler onError);
  // Stops the watcher thread and waits for it; no handler runs after this returns.
  ~DirectoryWatcher();

  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  struct Impl;

private:
  explicit DirectoryWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::platform
