/*
 * Walks a card folder depth-first and turns each counted file into one or more signatures in a
 * shared ordered set. getFileSignatures settles the HDE folder once. walk filters out hidden,
 * excluded and user-ignored entries and hands each file to getSingleFileSignature, which decides
 * what names and sizes the destinations must hold. In HDE mode that folder and each file's
 * relative path together locate clip folders, whose entries stand in for the clip itself. The
 * files of a folder are added before any of its subfolders is entered.
 */
#include "features/backup/file_signatures.h"

#include <QElapsedTimer>

#include <array>
#include <filesystem>
#include <vector>

#include "features/backup/hde.h"
#include "features/backup/hidden.h"
#include "features/backup/ignore_extensions.h"
#include "features/backup/paths.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

namespace fs = std::filesystem;

const Logger logger(QStringLiteral("FileSignatures"));

const QString kHdeFrameExtension = QStringLiteral(".ari");
const QString kClipExtension = QStringLiteral(".mxf");

// Adds signatures for the files of `directory`, then recurses. `relativePath` is empty at the card
// root and grows by one component per level, so an HDE clip folder can be found at the same
// relative place.
void walk(const fs::path& directory, const QStringList& userIgnoredFileEndings, const std::optional<QString>& hdePath,
          const QString& relativePath, SignatureSet& signatures) {
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const QString name = pathText(entry.path().filename());
    // Links are classified by their target; anything but a file or a folder does not count.
    const bool isFolder = entry.is_directory();
    const bool isFile = !isFolder && entry.is_regular_file();
    // The ignore check gets isFile so that a folder named like an ignored ending is still entered.
    if (hidden(name) || isExcludedEntryName(name) || hasIgnoredExtension(name, isFile, userIgnoredFileEndings)) {
      continue;
    }
    if (isFile) {
      // The full path goes along for the extension checks; `name` is what the signature records.
      getSingleFileSignature(pathText(entry.path()), hdePath, signatures, name, relativePath);
    } else if (isFolder) {
      folders.push_back(entry.path());
    }
  }
  // Subfolders strictly after the files of their parent, one after another, in listing order.
  for (const fs::path& folder : folders) {
    const QString folderName = pathText(folder.filename());
    // At the root this is just the folder name; below it, folder A001 inside CLIPS gives
    // "CLIPS/A001", never with a leading separator.
    const QString folderRelativePath =
        relativePath.isEmpty() ? folderName : pathText(toPath(relativePath) / folder.filename());
    walk(folder, userIgnoredFileEndings, hdePath, folderRelativePath, signatures);
  }
}

// Cuts at the last dot only when that dot is not the first character: "a.b.mxf" gives "a.b", while
// ".hidden" stays whole.
QString withoutExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

// Every entry of the clip's HDE folder is expected in the destinations, sizes unknown.
void addHdeClipFolder(const fs::path& clipFolder, SignatureSet& signatures) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  // Every entry of the clip folder, file or folder, hidden or not, becomes a signature with the
  // placeholder size.
  for (const fs::directory_entry& entry : fs::directory_iterator(clipFolder)) {
    signatures.insert({pathText(entry.path().filename()), kHdePlaceholderSize});
  }
  logger.info(QStringLiteral("HDE directory %1 scan took: %2ms").arg(pathText(clipFolder)).arg(stopwatch.elapsed()));
}

}  // namespace

bool isExcludedEntryName(const QString& baseName) {
  // A fixed list matched by exact, case-sensitive equality with the whole base name, built once on
  // first use.
  static const std::array<QString, 9> excluded = {
      QStringLiteral(".DS_Store"),   QStringLiteral("System Volume Information"),
      QStringLiteral("Backups.backupdb"), QStringLiteral("Thumbs.db"),
      QStringLiteral("desktop.ini"), QStringLiteral("SDINFO.TXT"),
      QStringLiteral("SONYCARD.IND"), QStringLiteral("SALVAGE.TMP"),
      QStringLiteral("ascmhl_chain.xml"),
  };
  return std::ranges::find(excluded, baseName) != excluded.end();
}

SignatureSet getFileSignatures(const QString& directory, const QStringList& userIgnoredFileEndings,
                               const FileSignatureOptions& options, SignatureSet signatures) {
  // An explicit HDE path wins; otherwise one is looked up beside `directory`, and none may be
  // found.
  const std::optional<QString> hdePath = options.hdePath ? options.hdePath : getHdePath(directory);
  walk(toPath(directory), userIgnoredFileEndings, hdePath, options.relativePath, signatures);
  // The passed-in set is extended, so earlier signatures keep their places ahead of this scan's.
  return signatures;
}

void getSingleFileSignature(const QString& file, const std::optional<QString>& hdePath, SignatureSet& signatures,
                            const QString& name, const QString& relativePath) {
  // Read for every file, even those that HDE mode then leaves out; a failure throws.
  const auto length = static_cast<std::int64_t>(fs::file_size(toPath(file)));
  // Without an HDE folder, each file counts as it is.
  if (!hdePath) {
    signatures.insert({name, length});
    return;
  }
  // Frame file: "F.ari" is expected as "F.arx" with the placeholder size, because its real size is
  // not compared.
  if (file.endsWith(kHdeFrameExtension)) {
    signatures.insert({withoutExtension(name) + kHdeFrameReplacement, kHdePlaceholderSize});
  } else if (file.endsWith(kClipExtension) && name.size() == 24) {
    const fs::path clipFolder = toPath(*hdePath) / toPath(relativePath) / toPath(withoutExtension(name));
    if (fs::is_directory(clipFolder)) {
      addHdeClipFolder(clipFolder, signatures);
    } else {
      signatures.insert({name, length});
    }
  } else if (file.endsWith(kClipExtension) && name.size() == 34) {
    // 34-character clips are told apart by their character at index 25; any other character there
    // adds nothing.
    const QChar kind = name.at(25);
    if (kind == QLatin1Char('a')) {
      QString renamed = name;
      // Every "_a" in the name becomes "_h", and the expected size is half, rounded up: 1001 bytes
      // gives 501.
      renamed.replace(QStringLiteral("_a"), QStringLiteral("_h"));
      signatures.insert({renamed, (length + 1) / 2});  // half the size, halves rounded up
    } else if (kind == QLatin1Char('h') || kind == QLatin1Char('p')) {
      signatures.insert({name, length});
    }
  } else if (!file.endsWith(kClipExtension)) {
    signatures.insert({name, length});
  }
}

}  // namespace corvane::app
