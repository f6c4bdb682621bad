/*
 * Converts between QString and std::filesystem::path through UTF-8 in both directions, so names
 * survive unchanged whatever the local code page.
 */
#include "features/backup/paths.h"

namespace corvane::app {

namespace fs = std::filesystem;

fs::path toPath(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), utf8.size()));
}

QString pathText(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

// For "/media/A001 1/" the empty filename makes the parent's name count; for "/" both are empty
// and the text is returned as given.
QString baseName(const QString& path) {
  const fs::path parsed = toPath(path);
  const fs::path name = parsed.has_filename() ? parsed.filename() : parsed.parent_path().filename();
  return name.empty() ? path : pathText(name);
}

}  // namespace corvane::app
