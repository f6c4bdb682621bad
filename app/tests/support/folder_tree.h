#pragma once
// Real folder trees for the tests of card and destination scans, removed when the test ends. Files are
// sparse: a size costs no disk space and no write time.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>

namespace corvane::app::testing {

class FolderTree {
 public:
  FolderTree() {
    if (!root_.isValid()) throw std::runtime_error("cannot create a temporary folder");
  }

  // Absolute path of a path below the root ("" is the root).
  QString path(const QString& relative = {}) const {
    return relative.isEmpty() ? root_.path() : QDir(root_.path()).filePath(relative);
  }

  QString folder(const QString& relative) const {
    const QString absolute = path(relative);
    QDir().mkpath(absolute);
    return absolute;
  }

  QString file(const QString& relative, std::int64_t size) const {
    const QString absolute = path(relative);
    QDir().mkpath(QFileInfo(absolute).path());
    QFile file(absolute);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size)) {
      throw std::runtime_error("cannot write " + absolute.toStdString());
    }
    return absolute;
  }

 private:
  QTemporaryDir root_;
};

}  // namespace corvane::app::testing
