#pragma once
// The question everything rests on: which files of a card are not yet in which destination.
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "features/backup/check_result.h"
#include "features/backup/quick_checker.h"

namespace corvane::app {

struct GetAllMissingOptions {
  // Card base name → the base name it was stored under in the destinations.
  std::optional<QHash<QString, QString>> renamedFiles;
  // Consulted first; its result is trusted when its totals and destinations match the fresh signatures.
  std::shared_ptr<QuickChecker> watcher;
};

// Scans the card and the destinations in background workers, one per destination, all at once. Fails
// with the first error (std::filesystem::filesystem_error for listing and size failures) once all
// searches have ended; there is no partial result.
QCoro::Task<CheckResult> getAllMissing(QStringList destinations, QString source, QStringList userIgnoredFileEndings,
                                       GetAllMissingOptions options = {});

}  // namespace corvane::app
