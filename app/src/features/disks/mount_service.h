#pragma once
// Path queries about mount points, and the RAID member list. One process-wide instance, created on first
// use; the free functions delegate to it.
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace corvane::app {

// A mount-service failure; its text form is "Exception: {message}".
class MountServiceException : public std::runtime_error {
 public:
  explicit MountServiceException(const QString& message)
      : std::runtime_error("Exception: " + message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

class MountService {
 public:
  virtual ~MountService() = default;

  static MountService& instance();
  // Replaces the instance (tests); nullptr puts the system one back on next use.
  static void setInstance(std::shared_ptr<MountService> service);

  // The folder is the root of a mounted volume.
  virtual bool isMount(const QString& folder) = 0;
  // The mount point that holds the path, without trailing separator.
  virtual QString findMountPoint(const QString& path) = 0;
  // Windows: the volume name \\?\Volume{GUID}\ (a network path comes back unchanged). Linux: the mount
  // source, network mounts as //server/share.
  virtual QCoro::Task<QString> devFromMountPoint(QString path) = 0;
  // Members of software RAID sets as device names; empty when there are none or they cannot be read.
  virtual QCoro::Task<QStringList> getMdadmMembers() = 0;
};

class SystemMountService final : public MountService {
 public:
  bool isMount(const QString& folder) override;
  QString findMountPoint(const QString& path) override;
  QCoro::Task<QString> devFromMountPoint(QString path) override;
  QCoro::Task<QStringList> getMdadmMembers() override;
};

bool isMount(const QString& folder);
QString findMountPoint(const QString& path);
QCoro::Task<QString> devFromMountPoint(QString path);
QCoro::Task<QStringList> getMdadmMembers();

}  // namespace corvane::app
