#pragma once
// What a card file is reduced to for the backup comparison: its base name and its size. No content is
// read; a copy counts when a destination holds a file with the same name and size.
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

#include "core/ordered_set.h"

namespace corvane::app {

struct FileSignature {
  QString name;  // base name as the file system reports it, case-sensitive
  std::int64_t size = 0;

  bool operator==(const FileSignature&) const = default;
  QString toString() const;
};

// The size that stands for a file whose real size is not compared (companion HDE folders).
inline constexpr std::int64_t kHdePlaceholderSize = 8'000'000;

}  // namespace corvane::app

template <>
struct std::hash<corvane::app::FileSignature> {
  std::size_t operator()(const corvane::app::FileSignature& signature) const noexcept {
    return qHashMulti(0, signature.name, signature.size);
  }
};

namespace corvane::app {

// The signatures of one card, in the order they were found.
using SignatureSet = OrderedSet<FileSignature>;

}  // namespace corvane::app
