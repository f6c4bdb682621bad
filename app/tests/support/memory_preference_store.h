#pragma once
// A preference store in memory; it can be told to refuse writes.
#include "core/preference_store.h"

#include <QMap>

namespace corvane::app::testing {

class MemoryPreferenceStore final : public IPreferenceStore {
 public:
  std::optional<QString> getString(const QString& key) const override {
    const auto found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional(*found);
  }

  void setString(const QString& key, const QString& value) override {
    if (refuseWrites) {
      throw PreferenceStoreException("store refused the write");
    }
    values.insert(key, value);
    ++writes;
  }

  QMap<QString, QString> values;
  bool refuseWrites = false;
  int writes = 0;
};

}  // namespace corvane::app::testing
