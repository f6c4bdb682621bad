/*
 * Reorders a destination's subfolders in place. Each folder is paired with its name, a prefix flag
 * and, for non-matching folders only, its modification time; these candidates are sorted and the
 * folders written back in the new order.
 */
#include "features/backup/sort_directories_by_source_prefix.h"

#include <algorithm>
#include <system_error>

#include "features/backup/paths.h"

namespace corvane::app {

namespace fs = std::filesystem;

void sortDirectoriesBySourcePrefix(std::vector<fs::path>& folders, const QString& source) {
  if (folders.empty()) return;
  const QString prefix = baseName(source).left(6);

  struct Candidate {
    fs::path folder;
    QString name;
    bool matchesPrefix;
    fs::file_time_type modified;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(folders.size());
  for (fs::path& folder : folders) {
    QString name = pathText(folder.filename());
    const bool matches = name.startsWith(prefix);
    std::error_code error;  // a folder that cannot be read sorts last; its listing reports the error
    // Only non-matching folders cost a time query; an unreadable one gets the lowest time and so
    // goes last.
    const auto modified = matches ? fs::file_time_type::min() : fs::last_write_time(folder, error);
    candidates.push_back({std::move(folder), std::move(name), matches,
                          error ? fs::file_time_type::min() : modified});
  }
  std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
    if (a.matchesPrefix != b.matchesPrefix) return a.matchesPrefix;
    // Example: for card root "A001XYZ" the prefix is "A001XY", so "A001XY_2" comes before
    // "A001XY_1", and both come before any other folder.
    if (a.matchesPrefix) return b.name < a.name;  // code-unit order, highest first
    return b.modified < a.modified;
  });
  for (std::size_t i = 0; i < folders.size(); ++i) folders[i] = std::move(candidates[i].folder);
}

}  // namespace corvane::app
