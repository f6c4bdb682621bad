#include "features/backup/get_missing.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "core/text_form.h"
#include "features/backup/hde.h"
#include "features/backup/paths.h"
#include "features/backup/sort_directories_by_source_prefix.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

namespace fs = std::filesystem;

const Logger logger(QStringLiteral("Backup"));

// One destination's walk. The wanted names are kept in the system's own path encoding, so that the
// hundreds of thousands of unwanted entries of a large destination cost a lookup and no conversion.
class DestinationSearch {
 public:
  DestinationSearch(const QString& destination, SignatureSet missing, const QString& source)
      : source_(source), originalDst_(destination), hdePath_(getHdePath(source)), missing_(std::move(missing)) {
    for (const FileSignature& signature : missing_) missingNames_.insert(toPath(signature.name).native());
  }

  GetMissingResult run() && {
    search(toPath(originalDst_));
    return {std::move(missing_), std::move(foundFiles_)};
  }

 private:
  void search(const fs::path& folder) {
    logger.info(QStringLiteral("src %1 dst %2 missing %3 HDE path: %4")
                    .arg(source_, pathText(folder))
                    .arg(missing_.size())
                    .arg(textOf(hdePath_)));
    std::vector<fs::path> subfolders;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const fs::path name = entry.path().filename();
      if (name.native().starts_with('.')) continue;  // hidden
      // A link that cannot be resolved (broken, or a loop) is neither a folder nor a file that counts.
      std::error_code unresolved;
      if (entry.is_directory(unresolved)) {
        subfolders.push_back(entry.path());
      } else if (!unresolved) {
        processFile(entry, name);
      }
    }
    sortDirectoriesBySourcePrefix(subfolders, source_);
    for (const fs::path& subfolder : subfolders) {
      if (missing_.empty()) return;
      search(subfolder);
    }
  }

  // Only a file whose name is wanted costs a status query.
  void processFile(const fs::directory_entry& entry, const fs::path& name) {
    if (missing_.empty() || !missingNames_.contains(name.native())) return;
    if (!entry.is_regular_file()) return;
    const QString baseName = pathText(name);
    const FileSignature candidate = candidateFor(entry, baseName);
    if (missing_.remove(candidate)) foundFiles_.insert({pathText(entry.path()), originalDst_, candidate});
  }

  FileSignature candidateFor(const fs::directory_entry& entry, const QString& baseName) const {
    if (!hdePath_) return {baseName, static_cast<std::int64_t>(entry.file_size())};
    if (baseName.endsWith(kHdeFrameReplacement)) return {baseName, kHdePlaceholderSize};
    // In HDE mode the name alone decides: the destination file's size is not read.
    for (const FileSignature& signature : missing_) {
      if (signature.name == baseName) return signature;
    }
    return {baseName, 0};
  }

  QString source_;
  QString originalDst_;
  std::optional<QString> hdePath_;
  SignatureSet missing_;
  FoundFileSet foundFiles_;
  // Fixed at the start: names found meanwhile stay wanted, their equally named twins may differ in size.
  std::unordered_set<fs::path::string_type> missingNames_;
};

}  // namespace

GetMissingResult getMissing(const QString& destination, SignatureSet missing, const QString& source) {
  return DestinationSearch(destination, std::move(missing), source).run();
}

}  // namespace corvane::app
