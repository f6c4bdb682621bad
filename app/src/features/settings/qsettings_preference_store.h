#pragma once
// The preference store over QSettings in its native format: the registry on Windows, an ini file under
// the user's config folder on Linux ($XDG_CONFIG_HOME/HALVICK/Corvane.conf).
#include "core/preference_store.h"

#include <QSettings>

namespace corvane::app {

class QSettingsPreferenceStore final : public IPreferenceStore {
 public:
  // Organisation and application name as set on the QCoreApplication.
  QSettingsPreferenceStore();

  std::optional<QString> getString(const QString& key) const override;
  void setString(const QString& key, const QString& value) override;

 private:
  mutable QSettings settings_;
};

}  // namespace corvane::app
