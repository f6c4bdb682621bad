#include "features/backup/hde.h"

#include <filesystem>
#include <system_error>

#include "features/backup/paths.h"

namespace corvane::app {

namespace fs = std::filesystem;

bool isDigit(QStringView character) {
  return character.size() == 1 && character.front() >= QLatin1Char('0') && character.front() <= QLatin1Char('9');
}

std::optional<QString> getHdePath(const QString& directory) {
  QString name = baseName(directory);
  // "A001 1" is the second volume of roll A001: its companion folder is A001_hde.
  if (name.size() > 2 && name.at(name.size() - 2) == QLatin1Char(' ') && isDigit(QStringView(name).right(1))) {
    name.chop(2);
  }
  fs::path root = toPath(directory);
  if (!root.has_filename()) root = root.parent_path();  // "/media/A001 1/" → "/media/A001 1"
  const fs::path candidate = root.has_relative_path()
                                 ? root.parent_path() / toPath(name + QStringLiteral("_hde"))
                                 : root / "_hde";  // a drive root: its base name is the root itself
  std::error_code error;
  if (!fs::is_directory(candidate, error)) return std::nullopt;
  return pathText(candidate);
}

}  // namespace corvane::app
