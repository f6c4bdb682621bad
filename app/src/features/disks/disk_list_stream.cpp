/*
 * Replays the latest disk list to new listeners, then forwards signals; distinct() chains a
 * deduplicating stream.
 */
#include "features/disks/disk_list_stream.h"

namespace corvane::app {

QMetaObject::Connection DiskListStream::listen(const QObject* context, Listener listener) {
  if (latest_) listener(*latest_);
  return connect(this, &DiskListStream::disksAdded, context, std::move(listener));
}

void DiskListStream::add(QList<DiskInfo> disks) {
  latest_ = std::move(disks);
  emit disksAdded(*latest_);
}

std::shared_ptr<DiskListStream> DiskListStream::distinct() {
  auto derived = std::make_shared<DiskListStream>();
  listen(derived.get(), [target = derived.get()](const QList<DiskInfo>& disks) {
    // The first list always passes because the new stream starts with none.
    if (target->latest_ != disks) target->add(disks);
  });
  return derived;
}

}  // namespace corvane::app
