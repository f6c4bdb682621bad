/*
 * Holds the fixed whitelist of endings a user may ignore, with descriptions for display, and
 * decides whether a file name is ignored. The key list is derived once from the map, so the map
 * alone defines what is allowed.
 */
#include "features/backup/ignore_extensions.h"

namespace corvane::app {

const std::vector<std::pair<QString, QString>>& whitelistedIgnorableExtensionsMap() {
  static const std::vector<std::pair<QString, QString>> map = {
      {QStringLiteral("lrv"), QStringLiteral("Low-resolution video files created by GoPro cameras")},
      {QStringLiteral("thm"), QStringLiteral("Thumbnail image files created by GoPro cameras")},
      {QStringLiteral("db"), QStringLiteral("Camera metadata database files (e.g., for thumbnails, previews)")},
      {QStringLiteral("sav"), QStringLiteral("Camera settings save files (temporary configuration files)")},
      {QStringLiteral("bk"), QStringLiteral("Temporary backup copies created during settings changes")},
      {QStringLiteral("url"), QStringLiteral("Internet shortcut files")},
      {QStringLiteral("txt"), QStringLiteral("Plain text files")},
      {QStringLiteral("mhl"), QStringLiteral("Media Hash List files used for media file verification")},
      {QStringLiteral("bin"), QStringLiteral("Binary data files (camera firmware, configuration data)")},
      {QStringLiteral("xml"), QStringLiteral("XML metadata files (camera settings, EXIF data)")},
  };
  return map;
}

const QStringList& whitelistedIgnorableExtensions() {
  static const QStringList keys = [] {
    QStringList list;
    // Keys keep the map's order; descriptions are dropped.
    for (const auto& [key, description] : whitelistedIgnorableExtensionsMap()) list.append(key);
    return list;
  }();
  return keys;
}

bool hasIgnoredExtension(const QString& baseName, bool isFile, const QStringList& userIgnoredFileEndings) {
  // Folders, empty names and an empty user list are never ignored.
  if (!isFile || userIgnoredFileEndings.isEmpty() || baseName.isEmpty()) return false;
  const QString lowerName = baseName.toLower();
  for (const QString& ending : userIgnoredFileEndings) {
    // Only the name is lowercased, so a user ending must already be lowercase to pass the
    // whitelist. With "lrv", "GX01.LRV" is ignored; with "LRV", nothing is. The added dot keeps
    // "lrv" from matching "filelrv".
    if (whitelistedIgnorableExtensions().contains(ending) && lowerName.endsWith(QLatin1Char('.') + ending)) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::app
