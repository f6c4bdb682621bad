#include "features/logging/log_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shlobj.h>

#include <memory>
#endif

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
#ifdef Q_OS_WIN
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
  return SUCCEEDED(result) ? QDir::fromNativeSeparators(QString::fromWCharArray(path)) : QString();
#else
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome)) {
    return dataHome;
  }
  return QDir::homePath() + QStringLiteral("/.local/share");
#endif
}

}  // namespace

QString sanitizeFolderName(const QString& name) {
  QString sanitized = name;
  for (QChar& character : sanitized) {
    if (QStringLiteral("<>:\"/\\|?*").contains(character)) {
      character = QLatin1Char('_');
    }
  }
  return withoutTrailingBlanksAndDots(withoutTrailingBlanksAndDots(sanitized).left(maxFolderNameLength));
}

QString getLogDir() {
  QString product = QCoreApplication::applicationName();
  if (product.isEmpty()) {
    product = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  }
  const QString dir = roamingAppDataDir() + QLatin1Char('/') +
                      sanitizeFolderName(QCoreApplication::organizationName()) + QLatin1Char('/') +
                      sanitizeFolderName(product);
  QDir().mkpath(dir);
  return dir;
}

QString getLogPath() { return getLogDir() + QLatin1Char('/') + logFileName; }

}  // namespace corvane::app
