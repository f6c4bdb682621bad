/*
 * Works out which card files each destination still lacks. The card's files are signed on a
 * scan-pool worker, and renamed names are optionally mapped to their stored names. An optional
 * watcher's quick check is tried first. When its totals and destination set match the fresh
 * signatures, its answer is used outright if nothing is missing, or only the destinations it
 * reports as lacking files are rescanned. In every other case each destination is searched in its
 * own worker with the full signature set. getAllMissing is the public entry, a plain function that
 * forwards to the checkAll coroutine.
 */
#include "features/backup/backup.h"

#include <QElapsedTimer>

#include <vector>

#include "core/text_form.h"
#include "core/worker.h"
#include "features/backup/file_signatures.h"
#include "features/backup/get_missing.h"
#include "features/backup/scan_pool.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

const Logger logger(QStringLiteral("Backup"));

// Copies the set, giving each signature whose name is a renamed key the stored name and keeping
// its size; {"a.jpg", 10} with a.jpg→b.jpg becomes {"b.jpg", 10}.
SignatureSet applyRenames(const SignatureSet& signatures, const QHash<QString, QString>& renamedFiles) {
  SignatureSet renamed;
  for (const FileSignature& signature : signatures) {
    const auto name = renamedFiles.constFind(signature.name);
    renamed.insert(name == renamedFiles.constEnd() ? signature : FileSignature{*name, signature.size});
  }
  return renamed;
}

QString destinationsText(const OrderedSet<QString>& destinations) { return listTextOf(destinations); }

struct Search {
  QString destination;
  SignatureSet missing;
};

// Searches every destination in its own worker, all at once; waits for all, then fails with the first
// error in list order.
QCoro::Task<std::vector<GetMissingResult>> searchAll(std::vector<Search> searches, QString source) {
  // Every worker is started before any is awaited, so the searches overlap; the awaiting order
  // only decides when results are collected.
  std::vector<QFuture<WorkerOutcome<GetMissingResult>>> running;
  for (Search& search : searches) {
    // Each worker gets its own search moved in and its own copy of the source path.
    running.push_back(startWorker(&scanPool(), [search = std::move(search), source] {
      return getMissing(search.destination, search.missing, source);
    }));
  }
  std::vector<WorkerOutcome<GetMissingResult>> outcomes;
  for (auto& future : running) {
    // These futures never throw, so every search is awaited even after an earlier one failed.
    auto outcome = co_await future;
    outcomes.push_back(std::move(outcome));
  }
  std::vector<GetMissingResult> results;
  // take() rethrows the first failed outcome in list order, only after all workers have ended, so
  // no partial result escapes.
  for (auto& outcome : outcomes) results.push_back(std::move(outcome).take());
  co_return results;
}

QCoro::Task<CheckResult> checkAll(QStringList destinations, QString source, QStringList userIgnoredFileEndings,
                                  GetAllMissingOptions options) {
  logger.info(QStringLiteral("Generating signatures for %1").arg(source));
  QElapsedTimer stopwatch;
  stopwatch.start();
  auto scan = runInWorker(
      [source, userIgnoredFileEndings] { return getFileSignatures(source, userIgnoredFileEndings); }, &scanPool());
  SignatureSet signatures = co_await std::move(scan);
  logger.info(QStringLiteral("Generating %1 signatures took %2 ms").arg(signatures.size()).arg(stopwatch.elapsed()));

  // Renames are applied before the totals are taken, so totals and the quick check both compare
  // against the stored names.
  if (options.renamedFiles) signatures = applyRenames(signatures, *options.renamedFiles);

  CheckResult result;
  result.totalFiles = static_cast<std::int64_t>(signatures.size());
  result.totalBytes = totalBytesOf(signatures);
  result.source = source;
  for (const QString& destination : destinations) result.destinations.insert(destination);

  if (options.watcher) {
    auto quickCheck = options.watcher->quickCheck(signatures);
    const CheckResult quick = co_await std::move(quickCheck);
    // The quick answer is used only when file count, byte total and destination set all match the
    // fresh scan.
    const bool trusted = quick.totalFiles == result.totalFiles && quick.totalBytes == result.totalBytes &&
                         quick.destinations == result.destinations;
    // On a mismatch the quick answer is discarded and control falls through to the full scan
    // below.
    if (!trusted) {
      logger.warning(QStringLiteral("QuickCheck metadata mismatch: expected %1 files (%2 bytes) with destinations %3 "
                                    "but got %4 files (%5 bytes) with destinations %6")
                         .arg(result.totalFiles)
                         .arg(result.totalBytes)
                         .arg(destinationsText(result.destinations))
                         .arg(quick.totalFiles)
                         .arg(quick.totalBytes)
                         .arg(destinationsText(quick.destinations)));
    } else if (!quick.hasMissingFiles()) {
      logger.info(QStringLiteral("All files found and double checked in watched state, skipping disk scan"));
      result.missing = quick.missing;
      result.foundFiles = quick.foundFiles;
      co_return result;
    } else {
      std::vector<Search> rescans;
      for (const QString& destination : destinations) {
        // Destinations absent from the quick answer, or with an empty set, are left out of the
        // rescan.
        const SignatureSet* missing = quick.missing.find(destination);
        if (missing && !missing->empty()) rescans.push_back({destination, *missing});
      }
      // The partial path is taken only if at least one destination can be skipped; with 3
      // destinations of which 1 lacks files, it scans 1 of 3. If every destination needs a rescan,
      // the full scan runs instead.
      if (rescans.size() < static_cast<std::size_t>(destinations.size())) {
        logger.info(QStringLiteral("Scanning only %1 of %2 destinations").arg(rescans.size()).arg(destinations.size()));
        result.missing = quick.missing;
        result.foundFiles = quick.foundFiles;
        // This copy is taken before rescans is moved, so results can be paired with destinations
        // by index.
        const std::vector<Search> searched = rescans;
        auto rescan = searchAll(std::move(rescans), source);
        const auto found = co_await std::move(rescan);
        for (std::size_t i = 0; i < found.size(); ++i) {
          // Each rescanned destination's quick set is replaced by the fresh one, while found files
          // from both the quick check and the rescan accumulate.
          result.missing.set(searched[i].destination, found[i].missing);
          result.foundFiles.insertAll(found[i].foundFiles);
        }
        co_return result;
      }
    }
  }

  std::vector<Search> searches;
  // Every destination is searched against the whole signature set.
  for (const QString& destination : destinations) searches.push_back({destination, signatures});
  auto fullScan = searchAll(std::move(searches), source);
  const auto found = co_await std::move(fullScan);
  // Results come back in the same order as destinations, so the index pairs them.
  for (qsizetype i = 0; i < destinations.size(); ++i) {
    result.missing.set(destinations[i], found[i].missing);
    result.foundFiles.insertAll(found[i].foundFiles);
  }
  co_return result;
}

}  // namespace

// A plain function in front of the coroutine: see runInWorker.
QCoro::Task<CheckResult> getAllMissing(QStringList destinations, QString source, QStringList userIgnoredFileEndings,
                                       GetAllMissingOptions options) {
  // Arguments are handed on as named, moved values rather than awaited inside an expression.
  return checkAll(std::move(destinations), std::move(source), std::move(userIgnoredFileEndings), std::move(options));
}

}  // namespace corvane::app
