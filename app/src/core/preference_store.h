#pragma once
// The platform's key-value preference store (the registry on Windows, an ini file on Linux).
#include <QString>

#include <optional>
#include <stdexcept>

namespace corvane::app {

class PreferenceStoreException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IPreferenceStore {
 public:
  virtual ~IPreferenceStore() = default;
  virtual std::optional<QString> getString(const QString& key) const = 0;
  // Returns once the store has accepted the value; throws PreferenceStoreException when it cannot.
  virtual void setString(const QString& key, const QString& value) = 0;
};

}  // namespace corvane::app
