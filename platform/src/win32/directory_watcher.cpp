/*
 * Watches a directory tree on a background thread with overlapped ReadDirectoryChangesW and turns
 * each change record into a created, modified, deleted or moved event with a full path. start
 * opens the directory, creates the stop and started events, launches the thread and blocks until
 * the first read is issued, so setup errors come back from start rather than through onError. Both
 * callbacks run on the watcher thread; the destructor sets stop and joins, so no callback runs
 * after it returns.
 */
#include "corvane/platform/directory_watcher.h"

#include <windows.h>

#include <optional>
#include <thread>
#include <vector>

#include "corvane/platform/system_error.h"
#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

bool isFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

struct DirectoryWatcher::Impl {
  std::string root;
  UniqueHandle directory;
  UniqueHandle stop;  // manual-reset event: set once to end the thread
  EventHandler onEvent;
  ErrorHandler onError;
  std::thread thread;
  // Set by the thread once its first read is issued (or failed, then with startError filled in).
  UniqueHandle started;
  std::optional<WatchError> startError;

  std::string pathOf(const FILE_NOTIFY_INFORMATION& info) const {
    // FileNameLength counts bytes and the name has no terminator, so 10 bytes give 5 UTF-16
    // characters; the relative name is appended after a backslash.
    return root + '\\' + to_utf8(std::wstring_view(info.FileName, info.FileNameLength / sizeof(WCHAR)));
  }

  void handle(const FILE_NOTIFY_INFORMATION& info, std::optional<std::string>& renamedFrom) {
    const std::string path = pathOf(info);
    switch (info.Action) {
      case FILE_ACTION_ADDED:
        onEvent({DirectoryEventKind::created, path, {}, isFolder(path)});
        break;
      case FILE_ACTION_MODIFIED:
        onEvent({DirectoryEventKind::modified, path, {}, isFolder(path)});
        break;
      case FILE_ACTION_REMOVED:
        // A removed entry can no longer be inspected, so it is never reported as a folder.
        onEvent({DirectoryEventKind::deleted, path, {}, false});
        break;
      case FILE_ACTION_RENAMED_OLD_NAME:
        renamedFrom = path;
        break;
      case FILE_ACTION_RENAMED_NEW_NAME:
        if (renamedFrom) {
          onEvent({DirectoryEventKind::moved, *renamedFrom, path, isFolder(path)});
          renamedFrom.reset();
        } else {
          onEvent({DirectoryEventKind::created, path, {}, isFolder(path)});
        }
        break;
      default:
        break;
    }
  }

  void handleBuffer(const std::vector<DWORD>& buffer) {
    // renamedFrom lives for one buffer only, so a rename whose two records arrive in different
    // reads is reported as deleted and then created.
    std::optional<std::string> renamedFrom;
    const auto* bytes = reinterpret_cast<const BYTE*>(buffer.data());
    for (;;) {
      const auto& info = *reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes);
      handle(info, renamedFrom);
      // Records chain by byte offset; an offset of 0 marks the last one.
      if (info.NextEntryOffset == 0) break;
      bytes += info.NextEntryOffset;
    }
    // A rename whose new name lies outside the tree: gone from here.
    if (renamedFrom) onEvent({DirectoryEventKind::deleted, *renamedFrom, {}, false});
  }

  // The read is issued by this thread, which outlives it: I/O is cancelled when its issuing thread ends.
  void run() {
    UniqueHandle changed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<DWORD> buffer(16 * 1024);  // DWORD-aligned, as ReadDirectoryChangesW requires
    OVERLAPPED overlapped{};
    overlapped.hEvent = changed.get();
    const auto readChanges = [&] {
      return ::ReadDirectoryChangesW(directory.get(), buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                     TRUE, kNotifyFilter, nullptr, &overlapped, nullptr);
    };
    // On failure the thread records the error and signals started before returning, so start never
    // waits forever.
    if (!changed || !readChanges()) {
      startError = WatchError{root, system_error_text(last_system_error())};
      ::SetEvent(started.get());
      return;
    }
    ::SetEvent(started.get());

    for (;;) {
      HANDLE handles[] = {stop.get(), changed.get()};
      // The stop event is listed first and wins when both are signalled; any result other than the
      // change event, including a wait failure, ends the loop.
      if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
        ::CancelIoEx(directory.get(), &overlapped);
        // The cancelled read is awaited because the kernel may still write into buffer and
        // overlapped, which live in this frame.
        DWORD ignored = 0;
        ::GetOverlappedResult(directory.get(), &overlapped, &ignored, TRUE);
        return;
      }
      DWORD length = 0;
      // ERROR_NOTIFY_ENUM_DIR means the changes were too many to report; it is handled like a
      // zero-length result.
      if (!::GetOverlappedResult(directory.get(), &overlapped, &length, FALSE)) {
        const DWORD error = last_system_error();
        if (error != ERROR_NOTIFY_ENUM_DIR) {
          onError("Waiting for changes failed: " + system_error_text(error));
          return;
        }
        length = 0;
      }
      // Zero bytes means records were lost; the handler is told, and watching goes on after the
      // next read is issued.
      if (length == 0) {
        onError("The event queue overflowed; some changes were lost");
      } else {
        handleBuffer(buffer);
      }
      if (!readChanges()) {
        onError("Waiting for changes failed: " + system_error_text(last_system_error()));
        return;
      }
    }
  }
};

std::expected<std::unique_ptr<DirectoryWatcher>, WatchError> DirectoryWatcher::start(const std::string& root,
                                                                                     EventHandler onEvent,
                                                                                     ErrorHandler onError) {
  auto impl = std::make_unique<Impl>();
  impl->root = root;
  while (impl->root.size() > 3 && (impl->root.ends_with('\\') || impl->root.ends_with('/'))) impl->root.pop_back();
  impl->onEvent = std::move(onEvent);
  impl->onError = std::move(onError);
  // FILE_FLAG_BACKUP_SEMANTICS is required to open a directory handle, and FILE_FLAG_OVERLAPPED
  // makes the reads asynchronous.
  impl->directory = UniqueHandle(::CreateFileW(to_wide(impl->root).c_str(), FILE_LIST_DIRECTORY,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                               nullptr));
  if (!impl->directory) return std::unexpected(WatchError{root, system_error_text(last_system_error())});
  impl->stop = UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  impl->started = UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!impl->stop || !impl->started) return std::unexpected(WatchError{root, system_error_text(last_system_error())});

  // The raw pointer stays valid after impl moves into the watcher, since only the owning pointer
  // moves, not the Impl.
  impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  ::WaitForSingleObject(impl->started.get(), INFINITE);
  if (impl->startError) {
    impl->thread.join();
    return std::unexpected(*impl->startError);
  }
  return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(std::move(impl)));
}

DirectoryWatcher::DirectoryWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DirectoryWatcher::~DirectoryWatcher() {
  ::SetEvent(impl_->stop.get());
  impl_->thread.join();
}

}  // namespace corvane::platform
