#pragma once
// The only file endings a user may choose to leave out of the backup comparison.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace corvane::app {

// Key (lower case, no dot) and the description the settings screen shows, in display order.
const std::vector<std::pair<QString, QString>>& whitelistedIgnorableExtensionsMap();
const QStringList& whitelistedIgnorableExtensions();

// True for a file (not a folder) whose name ends in one of the user's endings that is also whitelisted.
bool hasIgnoredExtension(const QString& baseName, bool isFile, const QStringList& userIgnoredFileEndings);

}  // namespace corvane::app
