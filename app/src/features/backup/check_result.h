#pragma once
// Which files of a card are missing in which destination: the answer every erase decision rests on.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ordered_set.h"
#include "features/backup/file_signature.h"
#include "features/backup/found_file.h"

namespace corvane::app {

// Destination path → the card signatures not found there, one entry per destination in list order.
class MissingMap {
 public:
  using Entry = std::pair<QString, SignatureSet>;

  // Replaces the set of an existing destination, or appends a new one.
  void set(const QString& destination, SignatureSet missing);
  const SignatureSet* find(const QString& destination) const;
  SignatureSet* find(const QString& destination);
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.cbegin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.cend(); }

  // By content, as maps compare: the same destinations with the same sets.
  friend bool operator==(const MissingMap& a, const MissingMap& b);

 private:
  std::vector<Entry> entries_;
};

QString textOf(const MissingMap& map);

struct CheckResult {
  MissingMap missing;
  std::int64_t totalBytes = 0;
  std::int64_t totalFiles = 0;
  QString source;
  OrderedSet<QString> destinations;
  FoundFileSet foundFiles;

  bool hasMissingFiles() const;
  bool operator==(const CheckResult&) const = default;
  QString toString() const;
  // The JSON form: the fields by name; signatures as {"name", "size"} objects.
  nlohmann::ordered_json toJson() const;
};

// The totals of a set of signatures: count and byte sum.
std::int64_t totalBytesOf(const SignatureSet& signatures);

}  // namespace corvane::app
