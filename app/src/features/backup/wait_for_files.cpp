#include "features/backup/wait_for_files.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/text_form.h"
#include "core/worker.h"
#include "features/backup/backup.h"
#include "features/backup/file_signatures.h"
#include "features/backup/hde.h"
#include "features/backup/hidden.h"
#include "features/backup/paths.h"
#include "features/backup/scan_pool.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

namespace fs = std::filesystem;
using platform::DirectoryEventKind;

const Logger logger(QStringLiteral("WaitForFiles"));

// Event paths and destinations compare in one absolute, clean, native form.
QString matchKey(const QString& path) {
  return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Hidden folders are not searched by a scan, so a copy inside one does not count here either (a desktop
// trash such as ".Trash-1000" lies in a destination's root).
bool inHiddenFolder(const QString& pathBelowDestination) {
  const QStringList parts = pathBelowDestination.split(QDir::separator(), Qt::SkipEmptyParts);
  return std::ranges::any_of(parts, [](const QString& part) { return hidden(part); });
}

std::optional<std::int64_t> regularFileLength(const QString& path) {
  std::error_code error;
  const fs::path file = toPath(path);
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  const auto length = fs::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(length);
}

bool inRecycleBin(const QString& path) {
  return path.contains(QStringLiteral("/.Trashes/")) || path.contains(QStringLiteral("\\$RECYCLE.BIN\\"));
}

QString joinedPath(const QString& folder, const QString& name) { return pathText(toPath(folder) / toPath(name)); }

// What a status query of a found file says.
struct FoundFileStatus {
  bool exists = false;
  bool regular = false;
  std::int64_t size = 0;
  std::optional<QString> error;
};

FoundFileStatus statusOf(const QString& path) {
  std::error_code error;
  const fs::path file = toPath(path);
  const fs::file_status status = fs::status(file, error);
  // A file that is gone is an answer, not a failed query (the error code is set for it all the same).
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return {false, false, 0, QString::fromStdString(error.message())};
  FoundFileStatus result{fs::exists(status), fs::is_regular_file(status), 0, std::nullopt};
  if (result.regular) {
    const auto size = fs::file_size(file, error);
    if (error) return {true, true, 0, QString::fromStdString(error.message())};
    result.size = static_cast<std::int64_t>(size);
  }
  return result;
}

struct Survey {
  std::optional<QString> hdePath;
  std::vector<QString> absentDestinations;
};

}  // namespace

// Watcher threads hand their events to the holder through this until it is discarded, and never after:
// watches set up in a worker can outlive their holder for a moment.
class WatchEventGate {
 public:
  explicit WatchEventGate(WaitForFiles* holder) : holder_(holder) {}

  void close() {
    const std::lock_guard lock(mutex_);
    holder_ = nullptr;
  }

  // Queued to the holder's (UI) thread, where events are applied one at a time in arrival order.
  void deliver(WatchedFileEvent event) {
    const std::lock_guard lock(mutex_);
    if (!holder_) return;
    QMetaObject::invokeMethod(
        holder_, [holder = holder_, event = std::move(event)] { holder->_handleFileEvent(event); },
        Qt::QueuedConnection);
  }

 private:
  std::mutex mutex_;
  WaitForFiles* holder_;
};

namespace {

using Subscriptions = std::vector<std::unique_ptr<platform::DirectoryWatcher>>;

// A recursive watch lists every folder of its destination as it starts, which can take long on a large
// disk: this runs in a worker.
std::shared_ptr<Subscriptions> startWatches(const QStringList& destinations,
                                            const std::shared_ptr<WatchEventGate>& gate) {
  auto subscriptions = std::make_shared<Subscriptions>();
  for (const QString& destination : destinations) {
    const auto logError = [destination](const std::string& error) {
      logger.warning(QStringLiteral("File watcher error for %1: %2").arg(destination, QString::fromStdString(error)));
    };
    // Runs on the watcher thread: reads the file's length there, then hands the event on.
    auto onEvent = [gate](const platform::DirectoryEvent& event) {
      WatchedFileEvent watched{event.kind,
                               QString::fromStdString(event.kind == DirectoryEventKind::moved ? event.destinationPath
                                                                                             : event.path),
                               event.isDirectory, std::nullopt};
      if (event.kind != DirectoryEventKind::deleted && !event.isDirectory) {
        watched.length = regularFileLength(watched.path);
      }
      gate->deliver(std::move(watched));
    };
    auto watcher = platform::DirectoryWatcher::start(destination.toStdString(), onEvent, logError);
    if (watcher) {
      subscriptions->push_back(std::move(*watcher));
    } else {
      logError(watcher.error().text());
    }
  }
  return subscriptions;
}

}  // namespace

QString WaitForFilesParams::toString() const {
  return TextForm(QStringLiteral("WaitForFilesParams"))
      .field("src", src)
      .field("destinationPaths", destinationPaths)
      .field("userIgnoredFileEndings", userIgnoredFileEndings)
      .field("useWaitForFiles", useWaitForFiles)
      .field("forceEnable", forceEnable)
      .text();
}

WaitForFiles::WaitForFiles(WaitForFilesParams params, QObject* parent)
    : StateHolder<WaitForFilesState>(WaitForFilesState{}, parent),
      params_(std::move(params)),
      _src(params_.src),
      _destinations(params_.destinationPaths),
      gate_(std::make_shared<WatchEventGate>(this)) {
  for (const QString& destination : _destinations) {
    QString key = matchKey(destination);
    if (!key.endsWith(QDir::separator())) key += QDir::separator();
    destinationKeys_.push_back(key);
  }
  build();
}

WaitForFiles::~WaitForFiles() { discard(); }

void WaitForFiles::discard() {
  discarded_ = true;
  gate_->close();  // no event is posted after this
  subscriptions_.clear();
}

QCoro::Task<> WaitForFiles::build() {
  QPointer<WaitForFiles> self(this);
  logger.info(QStringLiteral("Wait for files %1 -> %2").arg(_src, listTextOf(_destinations)));
  auto surveying = runInWorker(
      [src = _src, destinations = _destinations] {
        Survey found{getHdePath(src), {}};
        for (const QString& destination : destinations) {
          std::error_code error;
          if (!fs::is_directory(toPath(destination), error)) found.absentDestinations.push_back(destination);
        }
        return found;
      },
      &scanPool());
  const Survey survey = co_await std::move(surveying);
  if (!self || discarded_) co_return;
  hdePath_ = survey.hdePath;
  if (hdePath_) logger.info(QStringLiteral("HDE path: %1").arg(*hdePath_));

  if (params_.useWaitForFiles && survey.absentDestinations.empty()) {
    // Watching starts before the scan: a file that a copy finishes while the scan runs is then not lost
    // to the progress. Its events wait in pendingEvents_ until the scan's result is in place.
    auto watching = runInWorker(
        [destinations = _destinations, gate = gate_] { return startWatches(destinations, gate); }, &scanPool());
    const std::shared_ptr<Subscriptions> started = co_await std::move(watching);
    if (!self || discarded_) co_return;
    subscriptions_ = std::move(*started);
    std::optional<CheckResult> scanned;
    try {
      auto scan = getAllMissing(_destinations, _src, params_.userIgnoredFileEndings);
      scanned = co_await std::move(scan);
    } catch (...) {
      if (self) logger.error(QStringLiteral("Initial scan of %1 failed").arg(_src), LogError::fromCurrentException());
    }
    if (!self || discarded_) co_return;
    // A failed scan leaves zero totals and nothing found: the quick check then reports every file missing
    // and getAllMissing scans in full.
    _totalFiles = scanned ? scanned->totalFiles : 0;
    _totalBytes = scanned ? scanned->totalBytes : 0;
    missing_ = MissingMap();
    for (const QString& destination : _destinations) {
      const SignatureSet* missing = scanned ? scanned->missing.find(destination) : nullptr;
      missing_.set(destination, missing ? *missing : SignatureSet());
    }
    found_ = scanned ? scanned->foundFiles : FoundFileSet();
    if (!scanned) subscriptions_.clear();
    setState({scanned ? *scanned : _getCurrentStatus(), std::nullopt});
    for (const WatchedFileEvent& event : std::exchange(pendingEvents_, {})) {
      if (scanned) _handleFileEvent(event);
    }
    co_return;
  }

  if (params_.useWaitForFiles) {
    for (const QString& destination : survey.absentDestinations) {
      logger.warning(QStringLiteral("Destination %1 does not exist").arg(destination));
    }
  } else {
    logger.info(QStringLiteral("WaitForFiles disabled, returning static result"));
  }
  try {
    auto scan = runInWorker(
        [src = _src, ignored = params_.userIgnoredFileEndings, hdePath = hdePath_] {
          return getFileSignatures(src, ignored, {hdePath, {}});
        },
        &scanPool());
    const SignatureSet signatures = co_await std::move(scan);
    if (!self || discarded_) co_return;
    setState({resultWithEverythingMissing(signatures), std::nullopt});
  } catch (const std::exception& error) {
    if (!self || discarded_) co_return;
    logger.error(QStringLiteral("Scanning %1 failed").arg(_src), LogError::fromException(error));
    setState({std::nullopt, QString::fromUtf8(error.what())});
  }
}

CheckResult WaitForFiles::resultWithEverythingMissing(const SignatureSet& signatures) const {
  CheckResult result;
  for (const QString& destination : _destinations) {
    result.missing.set(destination, signatures);
    result.destinations.insert(destination);
  }
  result.totalFiles = static_cast<std::int64_t>(signatures.size());
  result.totalBytes = totalBytesOf(signatures);
  result.source = _src;
  return result;
}


std::optional<WaitForFiles::EventPlace> WaitForFiles::placeOf(const QString& eventPath) const {
  const QString key = matchKey(eventPath);
  // The exact spelling first: two destinations may differ only in letter case on a case-sensitive file
  // system, and a copy in one must not count for the other.
  for (const Qt::CaseSensitivity letterCase : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
    for (std::size_t i = 0; i < destinationKeys_.size(); ++i) {
      const QString& destinationKey = destinationKeys_[i];
      if (key.startsWith(destinationKey, letterCase) ||
          QString::compare(key + QDir::separator(), destinationKey, letterCase) == 0) {
        return EventPlace{_destinations[static_cast<qsizetype>(i)], key.mid(destinationKey.size())};
      }
    }
  }
  return std::nullopt;
}

void WaitForFiles::_handleFileEvent(const WatchedFileEvent& event) {
  if (discarded_) return;
  if (event.isDirectory && event.kind != DirectoryEventKind::deleted) return;
  if (!state().result) {
    pendingEvents_.push_back(event);
    return;
  }
  const std::optional<EventPlace> place = placeOf(event.path);
  if (!place) return;
  const QString& destination = place->destination;
  const QString name = baseName(event.path);

  if (event.kind == DirectoryEventKind::deleted) {
    // A deletion anywhere in the destination releases a found file of that name, wherever it was.
    const auto released = std::ranges::find_if(found_, [&](const FoundFile& file) {
      return file.signature.name == name && file.destination == destination;
    });
    if (released == found_.end()) return;
    const FoundFile file = *released;
    if (SignatureSet* missing = missing_.find(destination)) missing->insert(file.signature);
    found_.remove(file);
    publish();
    return;
  }

  if (inRecycleBin(event.path) || inHiddenFolder(place->pathBelow) || !event.length) return;
  SignatureSet* missing = missing_.find(destination);
  if (!missing) return;
  std::optional<FileSignature> satisfied;
  if (!hdePath_) {
    const FileSignature candidate{name, *event.length};
    if (missing->contains(candidate)) satisfied = candidate;
  } else if (name.endsWith(kHdeFrameReplacement)) {
    const FileSignature candidate{name, kHdePlaceholderSize};
    if (missing->contains(candidate)) satisfied = candidate;
  } else {
    const auto wanted = std::ranges::find(*missing, name, &FileSignature::name);
    if (wanted != missing->end()) satisfied = *wanted;
  }
  if (satisfied) {
    missing->remove(*satisfied);
    found_.insert({event.path, destination, *satisfied});
  }
  publish();
}

void WaitForFiles::publish() {
  if (!discarded_) setState({_getCurrentStatus(), std::nullopt});
}

CheckResult WaitForFiles::_getCurrentStatus() const {
  CheckResult result;
  result.missing = missing_;
  result.totalFiles = _totalFiles;
  result.totalBytes = _totalBytes;
  result.source = _src;
  for (const QString& destination : _destinations) result.destinations.insert(destination);
  result.foundFiles = found_;
  return result;
}

QCoro::Task<CheckResult> WaitForFiles::checkFoundFiles(SignatureSet signatures) {
  CheckResult result = resultWithEverythingMissing(signatures);
  if (found_.empty()) co_return result;

  // What the rest needs, copied: the holder may be discarded while the status queries run.
  const QStringList destinations = _destinations;
  const std::optional<QString> hdePath = hdePath_;
  FoundFileSet found = found_;

  // The watcher's claims: which found file stands for which signature in which destination.
  struct Claim {
    QString destination;
    FileSignature signature;
    QString foundPath;
  };
  std::vector<Claim> claims;
  for (const QString& destination : destinations) {
    std::unordered_map<FileSignature, QString> bySignature;
    std::unordered_map<QString, QString> byName;  // HDE mode: the name alone decides
    for (const FoundFile& file : found) {
      if (file.destination != destination) continue;
      bySignature.emplace(file.signature, file.absolutePath);
      byName.emplace(file.signature.name, file.absolutePath);
    }
    for (const FileSignature& signature : signatures) {
      std::optional<QString> foundPath;
      if (hdePath && !signature.name.endsWith(kHdeFrameReplacement)) {
        if (const auto match = byName.find(signature.name); match != byName.end()) foundPath = match->second;
      } else {
        const FileSignature key = hdePath ? FileSignature{signature.name, kHdePlaceholderSize} : signature;
        if (const auto match = bySignature.find(key); match != bySignature.end()) foundPath = match->second;
      }
      if (foundPath) claims.push_back({destination, signature, *foundPath});
    }
  }

  QPointer<WaitForFiles> self(this);
  std::vector<QString> paths;
  for (const Claim& claim : claims) paths.push_back(claim.foundPath);
  auto statusQueries = runInWorker(
      [paths] {
        std::vector<FoundFileStatus> checked;
        for (const QString& path : paths) checked.push_back(statusOf(path));
        return checked;
      },
      &scanPool());
  const std::vector<FoundFileStatus> statuses = co_await std::move(statusQueries);
  const bool alive = self && !discarded_;

  bool rejected = false;
  for (std::size_t i = 0; i < claims.size(); ++i) {
    const Claim& claim = claims[i];
    const FoundFileStatus& status = statuses[i];
    const QString path = joinedPath(claim.destination, claim.signature.name);
    if (status.error) {
      // Not confirmed, so missing here; the watcher keeps its claim, the failure may pass.
      logger.warning(QStringLiteral("Error accessing file %1: %2").arg(path, *status.error));
      continue;
    }
    if (status.regular && (hdePath || status.size == claim.signature.size)) {
      result.missing.find(claim.destination)->remove(claim.signature);
      continue;
    }
    if (!status.exists) {
      logger.warning(QStringLiteral("File %1 does not exist anymore").arg(path));
    } else if (!hdePath) {
      logger.warning(
          QStringLiteral("File %1 exists but size changed: %2 != %3").arg(path).arg(status.size).arg(claim.signature.size));
    } else {
      logger.warning(QStringLiteral("File %1 exists but is invalid in HDE mode").arg(path));
    }
    const auto invalidated = [&](const FoundFile& file) {
      return file.destination == claim.destination &&
             (hdePath ? file.signature.name == claim.signature.name : file.signature == claim.signature);
    };
    found.removeIf(invalidated);
    if (alive) {
      if (SignatureSet* missing = missing_.find(claim.destination)) missing->insert(claim.signature);
      found_.removeIf(invalidated);
      rejected = true;
    }
  }
  if (rejected) publish();
  result.foundFiles = alive ? found_ : found;
  co_return result;
}

std::shared_ptr<WaitForFiles> WaitForFilesRegistry::watcherFor(const WaitForFilesParams& params) {
  std::erase_if(watchers_, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [known, watcher] : watchers_) {
    if (known == params) return watcher.lock();
  }
  // Discarded at once when the last holder lets go; deleted once the events already posted to it are gone.
  std::shared_ptr<WaitForFiles> created(new WaitForFiles(params), [](WaitForFiles* watcher) {
    watcher->discard();
    watcher->deleteLater();
  });
  watchers_.emplace_back(params, created);
  return created;
}

}  // namespace corvane::app
