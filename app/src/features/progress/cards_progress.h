#pragma once
// Per-card copy progress for the card tiles, the tray and the API, kept current by each card's
// wait-for-files watcher. Holding the watchers is what keeps them alive.
#include <QList>

#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/state_holder.h"
#include "features/backup/wait_for_files.h"
#include "features/progress/cards_progress_source.h"
#include "features/progress/copy_progress.h"
#include "features/settings/settings_data.h"
#include "features/speed/speed_measurement_tracker.h"

namespace corvane::app {

struct CardProgress {
  ProgressCard card;
  CopyProgress progress;

  bool operator==(const CardProgress&) const = default;
};

struct CardsProgressState {
  QList<CardProgress> progress;  // in the order the cards got their first result

  const CopyProgress* find(const ProgressCard& card) const;
  bool operator==(const CardsProgressState&) const = default;
};

class CardsProgress : public StateHolder<CardsProgressState> {
  Q_OBJECT

 public:
  CardsProgress(CardsProgressSource& source, const StateHolder<SettingsData>& settings, WaitForFilesRegistry& watchers,
                std::shared_ptr<IClock> clock, QObject* parent = nullptr);
  ~CardsProgress() override;

  // Samples the copied bytes of the destination that sorts last in natural order.
  void addSpeedMeasurement(const ProgressCard& card, const CheckResult& result);
  double getAverageSpeed(const ProgressCard& card) const;

 protected:
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  struct Watched {
    ProgressCard card;
    std::shared_ptr<WaitForFiles> watcher;
    QMetaObject::Connection connection;
  };

  void _build();
  void _onWatcherState(const ProgressCard& card, const WaitForFilesState& state);
  SpeedMeasurementTracker* trackerFor(const ProgressCard& card);

  CardsProgressSource& source_;
  const StateHolder<SettingsData>& settings_;
  WaitForFilesRegistry& watchers_;
  std::shared_ptr<IClock> clock_;
  std::vector<Watched> watched_;
  std::vector<std::pair<ProgressCard, SpeedMeasurementTracker>> trackers_;
  int listeners_ = 0;
  bool cancelled_ = false;
};

}  // namespace corvane::app
