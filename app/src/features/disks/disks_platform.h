#pragma once
// The operating-system backend of the disk source, with one process-wide registered instance. Until a
// backend registers, the default one fails every operation as unimplemented.
#include <QCoroTask>
#include <QObject>

#include <memory>

#include "features/disks/disk_info.h"
#include "features/disks/disk_list_stream.h"

namespace corvane::app {

class DisksPlatform : public QObject {
  Q_OBJECT

 public:
  static DisksPlatform& instance();
  // Installs a backend. Throws std::invalid_argument for an object built without the registration token.
  static void setInstance(std::shared_ptr<DisksPlatform> backend);
  // Puts the default backend back (tests).
  static void resetInstance();

  bool isDefault() const { return isDefault_; }

  virtual QCoro::Task<> reload();
  virtual QCoro::Task<> unmount(DiskInfo disk);
  virtual QCoro::Task<> mount(DiskInfo disk);
  virtual QCoro::Task<> eject(DiskInfo disk);
  // The disk-list subject, created on first use; creating it starts the periodic enumeration.
  virtual DiskListStream& diskListSubject();

 protected:
  // The token of genuine backends; an object built with another one cannot be registered.
  struct Token {};
  static const Token& registrationToken();
  explicit DisksPlatform(const Token& token) : token_(&token) {}

 private:
  struct DefaultTag {};
  DisksPlatform(const Token& token, DefaultTag) : token_(&token), isDefault_(true) {}

  const Token* token_;
  bool isDefault_ = false;
};

}  // namespace corvane::app
