#pragma once
// A tick every second, so that screens and the tray recompute their countdown texts.
#include <QTimer>

#include "core/state_holder.h"

namespace corvane::app {

class ProgressUpdater : public StateHolder<int> {
  Q_OBJECT

 public:
  explicit ProgressUpdater(QObject* parent = nullptr);
  ~ProgressUpdater() override;

 private:
  QTimer timer_;
};

}  // namespace corvane::app
