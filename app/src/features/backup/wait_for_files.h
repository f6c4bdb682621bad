#pragma once
// Keeps one card's CheckResult current while another program copies the card: one scan, then file
// events of the destinations mark card files found or missing again. One instance per distinct
// parameters, shared by everyone who asks for them and discarded with its watches when nobody does.
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "core/state_holder.h"
#include "corvane/platform/directory_watcher.h"
#include "features/backup/check_result.h"
#include "features/backup/quick_checker.h"

namespace corvane::app {

struct WaitForFilesParams {
  QString src;
  QStringList destinationPaths;
  QStringList userIgnoredFileEndings;
  bool useWaitForFiles = false;
  bool forceEnable = false;  // always false here; it changes nothing

  bool operator==(const WaitForFilesParams& other) const {
    return src == other.src && destinationPaths == other.destinationPaths &&
           userIgnoredFileEndings == other.userIgnoredFileEndings && useWaitForFiles == other.useWaitForFiles;
  }
  QString toString() const;
};

// Loading (neither set), a failure, or the current result.
struct WaitForFilesState {
  std::optional<CheckResult> result;
  std::optional<QString> error;

  bool operator==(const WaitForFilesState&) const = default;
};

// One file-system event as it reaches the UI thread, with the file's length read on the watcher thread
// (none when nothing readable is there, and for deletions).
struct WatchedFileEvent {
  platform::DirectoryEventKind kind = platform::DirectoryEventKind::created;
  QString path;  // for a move, where the entry went
  bool isDirectory = false;
  std::optional<std::int64_t> length;
};

class WatchEventGate;

class WaitForFiles : public StateHolder<WaitForFilesState>, public QuickChecker {
 public:
  // Starts the build at once; the state is loading until it ends.
  explicit WaitForFiles(WaitForFilesParams params, QObject* parent = nullptr);
  ~WaitForFiles() override;

  // Stops the watches; later events and late scan results are ignored.
  void discard();

  QCoro::Task<CheckResult> quickCheck(SignatureSet signatures) override {
    return checkFoundFiles(std::move(signatures));  // a plain function in front of the coroutine: see runInWorker
  }
  // Events that arrive before the initial scan's result are kept and applied after it.
  void _handleFileEvent(const WatchedFileEvent& event);
  CheckResult _getCurrentStatus() const;

 private:
  QCoro::Task<> build();
  QCoro::Task<CheckResult> checkFoundFiles(SignatureSet signatures);
  CheckResult resultWithEverythingMissing(const SignatureSet& signatures) const;
  void publish();
  // The destination an event path lies in, and the rest of the path below it.
  struct EventPlace {
    QString destination;
    QString pathBelow;
  };
  std::optional<EventPlace> placeOf(const QString& eventPath) const;

  WaitForFilesParams params_;
  QString _src;
  QStringList _destinations;
  std::vector<QString> destinationKeys_;  // normalised, ending in a separator
  std::optional<QString> hdePath_;
  std::int64_t _totalFiles = 0;
  std::int64_t _totalBytes = 0;
  MissingMap missing_;
  FoundFileSet found_;
  std::shared_ptr<WatchEventGate> gate_;
  std::vector<std::unique_ptr<platform::DirectoryWatcher>> subscriptions_;
  std::vector<WatchedFileEvent> pendingEvents_;  // arrived before the initial scan ended
  bool discarded_ = false;
};

// Hands out the one watcher of each parameter set while someone holds it.
class WaitForFilesRegistry {
 public:
  std::shared_ptr<WaitForFiles> watcherFor(const WaitForFilesParams& params);

 private:
  std::vector<std::pair<WaitForFilesParams, std::weak_ptr<WaitForFiles>>> watchers_;
};

}  // namespace corvane::app
