/*
 * Implements the missing-files map and the check result: lookup by destination, content equality,
 * totals, and the text and JSON forms. MissingMap keeps its entries in a vector in insertion
 * order, and set either overwrites an entry or appends one, so each destination appears at most
 * once.
 */
#include "features/backup/check_result.h"

#include <algorithm>

#include "core/text_form.h"

namespace corvane::app {

// An existing destination keeps its position; only its set is replaced.
void MissingMap::set(const QString& destination, SignatureSet missing) {
  if (SignatureSet* existing = find(destination)) {
    *existing = std::move(missing);
  } else {
    entries_.emplace_back(destination, std::move(missing));
  }
}

const SignatureSet* MissingMap::find(const QString& destination) const {
  // Linear search on the entry's destination; returns nullptr when the destination is absent.
  const auto entry = std::ranges::find(entries_, destination, &Entry::first);
  return entry == entries_.end() ? nullptr : &entry->second;
}

SignatureSet* MissingMap::find(const QString& destination) {
  const auto entry = std::ranges::find(entries_, destination, &Entry::first);
  return entry == entries_.end() ? nullptr : &entry->second;
}

// Order does not matter: sizes must match and each entry of a must find an equal set under its
// destination in b. Because destinations are unique, this pairs the entries one to one.
bool operator==(const MissingMap& a, const MissingMap& b) {
  if (a.size() != b.size()) return false;
  return std::ranges::all_of(a, [&](const MissingMap::Entry& entry) {
    const SignatureSet* other = b.find(entry.first);
    return other && *other == entry.second;
  });
}

// Prints as "{/a: {...}, /b: {...}}" in insertion order.
QString textOf(const MissingMap& map) {
  QStringList texts;
  for (const auto& [destination, missing] : map) texts.append(destination + QStringLiteral(": ") + textOf(missing));
  return QLatin1Char('{') + texts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

bool CheckResult::hasMissingFiles() const {
  // False for an empty map, and also when every destination's set is empty.
  return std::ranges::any_of(missing, [](const MissingMap::Entry& entry) { return !entry.second.empty(); });
}

QString CheckResult::toString() const {
  return TextForm(QStringLiteral("CheckResult"))
      .field("missing", missing)
      .field("totalBytes", totalBytes)
      .field("totalFiles", totalFiles)
      .field("source", source)
      .field("destinations", destinations)
      .field("foundFiles", foundFiles)
      .text();
}

namespace {

nlohmann::ordered_json signatureJson(const FileSignature& signature) {
  return {{"name", signature.name.toStdString()}, {"size", signature.size}};
}

}  // namespace

nlohmann::ordered_json CheckResult::toJson() const {
  nlohmann::ordered_json missingJson = nlohmann::ordered_json::object();
  for (const auto& [destination, signatures] : missing) {
    // Every destination becomes a key holding an array, even when its set is empty.
    auto& list = missingJson[destination.toStdString()] = nlohmann::ordered_json::array();
    for (const FileSignature& signature : signatures) list.push_back(signatureJson(signature));
  }
  nlohmann::ordered_json destinationsJson = nlohmann::ordered_json::array();
  for (const QString& destination : destinations) destinationsJson.push_back(destination.toStdString());
  nlohmann::ordered_json foundJson = nlohmann::ordered_json::array();
  for (const FoundFile& file : foundFiles) {
    foundJson.push_back({{"absolutePath", file.absolutePath.toStdString()},
                         {"destination", file.destination.toStdString()},
                         {"signature", signatureJson(file.signature)}});
  }
  // ordered_json keeps this key order, which matches the field order of CheckResult.
  return {{"missing", missingJson},         {"totalBytes", totalBytes}, {"totalFiles", totalFiles},
          {"source", source.toStdString()}, {"destinations", destinationsJson}, {"foundFiles", foundJson}};
}

std::int64_t totalBytesOf(const SignatureSet& signatures) {
  std::int64_t total = 0;
  // Sizes are summed in 64 bits; an empty set gives 0.
  for (const FileSignature& signature : signatures) total += signature.size;
  return total;
}

}  // namespace corvane::app
