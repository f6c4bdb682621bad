/*
 * Tests DirectoryWatcher on a fresh temporary folder per test. Each test starts a watcher whose
 * handlers feed a Recorder, changes files or folders, then waits up to five seconds for a matching
 * event, and a wait that times out prints every event received so far. Two tests are skipped under
 * Wine, and the queue overflow test runs only outside Windows.
 */
#include "corvane/platform/directory_watcher.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A random number in the name keeps runs apart; the folder is removed in TearDown.
fs::path makeTemporaryFolder() {
  std::random_device random;
  const auto folder = fs::temp_directory_path() / ("corvane-watch-" + std::to_string(random()));
  fs::create_directories(folder);
  return folder;
}

void writeFile(const fs::path& path, std::size_t size) {
  // The temporary stream is closed at the end of the statement, leaving size bytes of 'x' on disk.
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Wine 8 watches only the folders that appear after a recursive watch started, and keeps reporting a
// renamed folder's contents under its old name; real Windows does neither.
bool runsUnderWine() {
#ifdef _WIN32
  // Wine's ntdll exports wine_get_version, while the Windows one does not.
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

bool samePath(const std::string& reported, const fs::path& expected) {
  // Normalizing first makes paths equal that differ only in separators or dot parts.
  return fs::path(reported).lexically_normal() == expected.lexically_normal();
}

// Collects what the watcher thread reports and lets the test wait for a particular event.
class Recorder {
public:
  // Both handlers run on the watcher's thread, so every access to the lists is under mutex_ and
  // each addition wakes the waiting test.
  DirectoryWatcher::EventHandler eventHandler() {
    return [this](const DirectoryEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }
  DirectoryWatcher::ErrorHandler errorHandler() {
    return [this](const std::string& error) {
      std::lock_guard lock(mutex_);
      errors_.push_back(error);
      changed_.notify_all();
    };
  }

  template <typename Predicate>
  bool waitFor(Predicate matches) {
    std::unique_lock lock(mutex_);
    // Returns false after five seconds without a matching event; events that arrived earlier also
    // count, so the order of waits does not matter.
    return changed_.wait_for(lock, 5s, [&] { return std::ranges::any_of(events_, matches); });
  }

  bool waitForError() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return !errors_.empty(); });
  }

  // What arrived, for the failure message of a wait that timed out.
  std::string describe() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& event : events_) {
      text += std::to_string(static_cast<int>(event.kind)) + " " + event.path + " " + event.destinationPath + "\n";
    }
    return text;
  }

  // A copy, so the caller can inspect it while the watcher keeps adding.
  std::vector<DirectoryEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DirectoryEvent> events_;
  std::vector<std::string> errors_;
};

auto eventOf(DirectoryEventKind kind, const fs::path& path) {
  return [=](const DirectoryEvent& event) { return event.kind == kind && samePath(event.path, path); };
}

// A file written into a folder that is newer than the watch may show up as created (found when the
// folder's watch was added) or as modified, depending on who was first.
auto writeOf(const fs::path& path) {
  return [=](const DirectoryEvent& event) {
    return (event.kind == DirectoryEventKind::created || event.kind == DirectoryEventKind::modified) &&
           samePath(event.path, path);
  };
}

class DirectoryWatcherTest : public ::testing::Test {
protected:
  // Runs after the test's watcher has been destroyed, so no watch remains on the folder being
  // removed.
  void TearDown() override { fs::remove_all(root_); }

  // A failed start is recorded as a test failure and yields nullptr, so the later waits just time
  // out.
  std::unique_ptr<DirectoryWatcher> startWatching() {
    auto watcher = DirectoryWatcher::start(root_.string(), recorder_.eventHandler(), recorder_.errorHandler());
    EXPECT_TRUE(watcher.has_value()) << watcher.error().text();
    return watcher ? std::move(*watcher) : nullptr;
  }

  // The watchers are local to each test and end before both fixture members, which matters because
  // their handlers point at recorder_.
  fs::path root_ = makeTemporaryFolder();
  Recorder recorder_;
};

TEST_F(DirectoryWatcherTest, ReportsFileChangesInSubfolders) {
  const auto watcher = startWatching();
  fs::create_directories(root_ / "DCIM" / "100");
  const auto file = root_ / "DCIM" / "100" / "C0001.MP4";

  // The file sits two levels below the watched root.
  writeFile(file, 100);
  EXPECT_TRUE(recorder_.waitFor(writeOf(file))) << recorder_.describe();

  fs::remove(file);
  // Deletion has only one kind, so the exact event is awaited.
  EXPECT_TRUE(recorder_.waitFor(eventOf(DirectoryEventKind::deleted, file))) << recorder_.describe();
}

TEST_F(DirectoryWatcherTest, WatchesFoldersThatExistedAtStart) {
  if (runsUnderWine()) GTEST_SKIP() << "Wine does not watch folders that existed before a recursive watch";
  fs::create_directories(root_ / "DCIM" / "100");
  const auto watcher = startWatching();
  const auto file = root_ / "DCIM" / "100" / "C0001.MP4";

  writeFile(file, 100);
  // Here the folder was watched from the start, so both the creation and the write are expected as
  // separate events.
  EXPECT_TRUE(recorder_.waitFor(eventOf(DirectoryEventKind::created, file))) << recorder_.describe();
  EXPECT_TRUE(recorder_.waitFor(eventOf(DirectoryEventKind::modified, file))) << recorder_.describe();
}

TEST_F(DirectoryWatcherTest, WatchesFoldersCreatedAfterStart) {
  const auto watcher = startWatching();
  fs::create_directories(root_ / "new" / "deeper");
  // The new folder itself must be reported as a directory before the file is written into its
  // subfolder.
  EXPECT_TRUE(recorder_.waitFor([&](const DirectoryEvent& event) {
    return event.kind == DirectoryEventKind::created && event.isDirectory && samePath(event.path, root_ / "new");
  })) << recorder_.describe();
  // Written after the folder appeared: whether it raced the new watch or not, it must be reported.
  const auto file = root_ / "new" / "deeper" / "late.MP4";
  writeFile(file, 10);
  EXPECT_TRUE(recorder_.waitFor(writeOf(file))) << recorder_.describe();
}

TEST_F(DirectoryWatcherTest, ReportsMoveWithItsDestination) {
  const auto watcher = startWatching();
  fs::create_directories(root_ / "a");
  fs::create_directories(root_ / "b");
  writeFile(root_ / "a" / "clip.MP4", 5);
  // Waiting for these events first makes sure the watcher knows both folders before the move.
  ASSERT_TRUE(recorder_.waitFor(writeOf(root_ / "a" / "clip.MP4"))) << recorder_.describe();
  // A reported folder is watched: the move's destination half cannot be missed.
  ASSERT_TRUE(recorder_.waitFor(eventOf(DirectoryEventKind::created, root_ / "b"))) << recorder_.describe();

  fs::rename(root_ / "a" / "clip.MP4", root_ / "b" / "clip.MP4");
  // A move inside the tree is one moved event carrying both paths, not a delete followed by a
  // create.
  EXPECT_TRUE(recorder_.waitFor([&](const DirectoryEvent& event) {
    return event.kind == DirectoryEventKind::moved && samePath(event.path, root_ / "a" / "clip.MP4") &&
           samePath(event.destinationPath, root_ / "b" / "clip.MP4");
  })) << recorder_.describe();
}

TEST_F(DirectoryWatcherTest, FolderMovedWithinTreeKeepsReportingUnderItsNewPath) {
  if (runsUnderWine()) GTEST_SKIP() << "Wine reports a renamed folder's contents under its old name";
  fs::create_directories(root_ / "old");
  const auto watcher = startWatching();
  fs::rename(root_ / "old", root_ / "renamed");
  // The file goes in only after the rename is seen, so the test checks reporting under the new
  // name.
  ASSERT_TRUE(recorder_.waitFor([](const DirectoryEvent& event) { return event.kind == DirectoryEventKind::moved; })) << recorder_.describe();

  const auto file = root_ / "renamed" / "inside.MP4";
  writeFile(file, 3);
  EXPECT_TRUE(recorder_.waitFor(eventOf(DirectoryEventKind::created, file))) << recorder_.describe();
}

TEST_F(DirectoryWatcherTest, StartingOnAMissingFolderFailsWithItsPath) {
  const auto missing = (root_ / "absent").string();
  const auto watcher = DirectoryWatcher::start(missing, recorder_.eventHandler(), recorder_.errorHandler());
  ASSERT_FALSE(watcher.has_value());
  // The error keeps the path that was asked for, and its text begins with it.
  EXPECT_EQ(watcher.error().path, missing);
  EXPECT_TRUE(watcher.error().text().starts_with("Cannot watch " + missing + ": ")) << watcher.error().text();
}

TEST_F(DirectoryWatcherTest, NoEventArrivesAfterDestruction) {
  auto watcher = startWatching();
  writeFile(root_ / "first.MP4", 1);
  ASSERT_TRUE(recorder_.waitFor(eventOf(DirectoryEventKind::created, root_ / "first.MP4"))) << recorder_.describe();
  // Destroying the watcher must stop its reporting; the 100 ms pause gives any late event time to
  // show.
  watcher.reset();
  const auto seen = recorder_.events().size();
  writeFile(root_ / "second.MP4", 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recorder_.events().size(), seen);
}

#ifndef _WIN32
// The kernel queue holds a bounded number of events (fs.inotify.max_queued_events); a handler that falls
// behind loses events, and the watcher must say so instead of silently missing files.
TEST_F(DirectoryWatcherTest, ReportsLostEventsWhenTheQueueOverflows) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  std::size_t limit = 0;
  limitFile >> limit;
  // A limit above 100,000 would mean creating that many files, so the test is skipped.
  if (limit == 0 || limit > 100'000) GTEST_SKIP() << "inotify queue limit unknown or too large: " << limit;

  std::mutex gate;
  // The test thread holds gate until all the files exist.
  std::unique_lock blocked(gate);
  bool first = true;
  auto watcher = DirectoryWatcher::start(
      root_.string(),
      [&](const DirectoryEvent&) {
        // The first event blocks the watcher thread on gate, so the kernel queue fills while
        // nothing drains it.
        if (std::exchange(first, false)) std::lock_guard wait(gate);  // hold the thread until the flood is done
      },
      recorder_.errorHandler());
  ASSERT_TRUE(watcher.has_value());
  // limit + 1 files give at least one event more than the queue holds.
  for (std::size_t i = 0; i <= limit; ++i) std::ofstream(root_ / std::to_string(i));
  blocked.unlock();
  // Once released, the watcher must hand the overflow to the error handler.
  EXPECT_TRUE(recorder_.waitForError());
}
#endif

}  // namespace
}  // namespace corvane::platform
