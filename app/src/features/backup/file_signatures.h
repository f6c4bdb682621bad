#pragma once
// Reduces a card (a mounted volume or any folder) to the signatures of the files that count. Blocking:
// callers run it in a background worker. A listing or size failure ends the scan with that
// std::filesystem::filesystem_error; no partial set is returned.
#include <QString>
#include <QStringList>

#include <optional>

#include "features/backup/file_signature.h"

namespace corvane::app {

// Entry names left out of the comparison, files and folders alike (an excluded folder is not entered).
bool isExcludedEntryName(const QString& baseName);

struct FileSignatureOptions {
  // The companion HDE folder; computed from `directory` when not given.
  std::optional<QString> hdePath;
  // Path of `directory` below the card root; only used to find HDE clip folders.
  QString relativePath;
};

SignatureSet getFileSignatures(const QString& directory, const QStringList& userIgnoredFileEndings,
                               const FileSignatureOptions& options = {}, SignatureSet signatures = {});

// Adds the signatures that one card file stands for (zero, one or several in HDE mode).
void getSingleFileSignature(const QString& file, const std::optional<QString>& hdePath, SignatureSet& signatures,
                            const QString& name, const QString& relativePath);

}  // namespace corvane::app
