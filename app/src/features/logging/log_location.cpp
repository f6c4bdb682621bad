/*
 * Builds the log folder path from the user's roaming application-data folder, then the sanitized
 * organisation name, then the sanitized product name, and creates the folder on demand. getLogPath
 * appends the log file name to that folder, and a failed platform lookup surfaces as
 * std::runtime_error before any folder is made.
 */
#include "features/logging/log_location.h"

#include "corvane/platform/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace corvane::app {

namespace {

constexpr qsizetype maxFolderNameLength = 255;

QString withoutTrailingBlanksAndDots(QString name) {
  while (!name.isEmpty() && (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))) {
    name.chop(1);
  }
  return name;
}

QString roamingAppDataDir() {
  const auto folder = corvane::platform::roaming_app_data_folder();
  if (!folder) {
    throw std::runtime_error(folder.error());
  }
  return QDir::fromNativeSeparators(QString::fromStdString(*folder));
}

}  // namespace

QString sanitizeFolderName(const QString& name) {
  QString sanitized = name;
  for (QChar& character : sanitized) {
    // Each of these nine characters becomes '_', so "A/B:C" becomes "A_B_C".
    if (QStringLiteral("<>:\"/\\|?*").contains(character)) {
      character = QLatin1Char('_');
    }
  }
  // The trailing blanks and dots are stripped both before and after the cut, because the cut can
  // expose new ones. For example, 254 'x' followed by ". z" ends in 'z', so the first pass keeps
  // it all. left(255) then leaves the 254 'x' and a '.', and the second pass drops that '.'.
  return withoutTrailingBlanksAndDots(withoutTrailingBlanksAndDots(sanitized).left(maxFolderNameLength));
}

QString getLogDir() {
  QString product = QCoreApplication::applicationName();
  if (product.isEmpty()) {
    // An empty application name falls back to the executable's completeBaseName, so
    // "corvane.bin.exe" gives "corvane.bin".
    product = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  }
  const QString dir = roamingAppDataDir() + QLatin1Char('/') +
                      sanitizeFolderName(QCoreApplication::organizationName()) + QLatin1Char('/') +
                      sanitizeFolderName(product);
  // mkpath also creates the organisation folder. Its result is not checked here, but
  // RotatingFileLogSink's constructor throws if the folder still does not exist.
  QDir().mkpath(dir);
  return dir;
}

QString getLogPath() { return getLogDir() + QLatin1Char('/') + logFileName; }

}  // namespace corvane::app
