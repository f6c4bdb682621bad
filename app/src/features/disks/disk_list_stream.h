#pragma once
// The disk-list stream: keeps the latest list and hands it to every new listener at once, then every
// later list. Listeners are called on the UI thread.
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "features/disks/disk_info.h"

namespace corvane::app {

class DiskListStream : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(const QList<DiskInfo>&)>;

  // Calls `listener` with the latest list now (if there is one) and with every later list, until
  // `context` is destroyed.
  QMetaObject::Connection listen(const QObject* context, Listener listener);

  const std::optional<QList<DiskInfo>>& latest() const { return latest_; }

  void add(QList<DiskInfo> disks);

  // A new stream over this one that drops a list equal to the one before it. It starts with this
  // stream's latest list and must not outlive this stream.
  std::shared_ptr<DiskListStream> distinct();

 signals:
  void disksAdded(const QList<DiskInfo>& disks);

 private:
  std::optional<QList<DiskInfo>> latest_;
};

}  // namespace corvane::app
