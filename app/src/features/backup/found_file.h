#pragma once
#include <QString>

#include "core/ordered_set.h"
#include "features/backup/file_signature.h"

namespace corvane::app {

// A card file located in a destination.
struct FoundFile {
  QString absolutePath;  // the matching file in the destination
  QString destination;   // the top-level destination folder it was found in (not the subfolder)
  FileSignature signature;

  bool operator==(const FoundFile&) const = default;
  QString toString() const;
};

}  // namespace corvane::app

template <>
struct std::hash<corvane::app::FoundFile> {
  std::size_t operator()(const corvane::app::FoundFile& file) const noexcept {
    return qHashMulti(0, file.absolutePath, file.destination, file.signature.name, file.signature.size);
  }
};

namespace corvane::app {

using FoundFileSet = OrderedSet<FoundFile>;

// What the search of one destination leaves over, and what it found.
struct GetMissingResult {
  SignatureSet missing;
  FoundFileSet foundFiles;
};

}  // namespace corvane::app
