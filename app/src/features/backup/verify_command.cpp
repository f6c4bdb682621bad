/*
 * Runs the verify command. parse turns the arguments into a request, getAllMissing checks every
 * destination against the card while a progress line ticks, and the result is printed as text or
 * JSON with an exit code. Paths are made absolute first; the first path is the card and the rest
 * are destinations.
 */
#include "features/backup/verify_command.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

#include "core/async.h"
#include "corvane/platform/terminal.h"
#include "features/backup/backup.h"
#include "utils/formats.h"

namespace corvane::app {
namespace {

constexpr int kComplete = 0;
constexpr int kMissingFiles = 1;
constexpr int kError = 2;

const char* const kUsage = "Usage: corvane verify CARD DEST... [--ignore EXT,...] [--json]\n";

struct VerifyRequest {
  QString card;
  QStringList destinations;
  QStringList ignoredFileEndings;
  bool json = false;
};

QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Options may stand anywhere among the paths. "--ignore" takes the next argument as a comma list,
// trimmed and lowercased. At the end with nothing after it, it counts as an unknown option and
// parsing fails.
std::optional<VerifyRequest> parse(const QStringList& arguments) {
  VerifyRequest request;
  QStringList paths;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--json")) {
      request.json = true;
    } else if (argument == QLatin1String("--ignore") && i + 1 < arguments.size()) {
      for (const QString& ending : arguments[++i].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        request.ignoredFileEndings.append(ending.trimmed().toLower());
      }
    } else if (argument.startsWith(QLatin1String("--"))) {
      return std::nullopt;
    } else {
      paths.append(absolute(argument));
    }
  }
  // Fewer than two paths, meaning a card without a destination, is a usage error.
  if (paths.size() < 2) return std::nullopt;
  request.card = paths.takeFirst();
  request.destinations = paths;
  return request;
}

// Text is converted to the local 8-bit encoding before it is written.
void print(FILE* stream, const QString& text) { std::fputs(text.toLocal8Bit().constData(), stream); }

QString reportText(const CheckResult& result) {
  QString text;
  // One block per destination: a line with its count and a line per missing signature, then one
  // summary line for the card.
  for (const auto& [destination, missing] : result.missing) {
    if (missing.empty()) {
      text += QStringLiteral("%1: nothing missing\n").arg(destination);
      continue;
    }
    text += QStringLiteral("%1: %2 missing\n").arg(destination).arg(missing.size());
    for (const FileSignature& signature : missing) {
      text += QStringLiteral("  %1 (%2 bytes)\n").arg(signature.name).arg(signature.size);
    }
  }
  text += QStringLiteral("%1: %2 files, %3\n").arg(result.source).arg(result.totalFiles).arg(formatBytes(result.totalBytes));
  return text;
}

// A live line on a terminal while the scans run; nothing when the output goes to a file or a pipe.
class ProgressLine {
 public:
  explicit ProgressLine(const QString& card) : card_(card) {
    // Without a terminal on stderr the timer never starts, so the destructor prints nothing
    // either.
    if (!platform::stderr_is_terminal()) return;
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { show(); });
    timer_.start(200);
    show();
  }
  ~ProgressLine() {
    // A carriage return plus an erase-to-end-of-line sequence wipes the progress text before
    // results or errors follow.
    if (timer_.isActive()) print(stderr, QStringLiteral("\r\033[K"));
  }

 private:
  void show() {
    print(stderr, QStringLiteral("\rVerifying %1 ... %2 s").arg(card_).arg(clock_.elapsed() / 1000));
  }

  QString card_;
  QElapsedTimer clock_;
  QTimer timer_;
};

}  // namespace

int runVerifyCommand(const QStringList& arguments) {
  const std::optional<VerifyRequest> request = parse(arguments);
  if (!request) {
    std::fputs(kUsage, stderr);
    return kError;
  }
  std::optional<CheckResult> result;
  try {
    // Scoped inside the try, so the line is gone before the error message or the report is
    // printed.
    ProgressLine progress(request->card);
    result = waitForTask(getAllMissing(request->destinations, request->card, request->ignoredFileEndings));
  } catch (const std::exception& error) {
    print(stderr, QStringLiteral("corvane verify: %1\n").arg(QString::fromLocal8Bit(error.what())));
    return kError;
  }
  print(stdout, request->json ? QString::fromStdString(result->toJson().dump(2)) + QLatin1Char('\n')
                              : reportText(*result));
  // Reached only after a successful check: 1 if any destination misses something, else 0.
  return result->hasMissingFiles() ? kMissingFiles : kComplete;
}

}  // namespace corvane::app
