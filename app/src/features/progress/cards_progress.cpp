/*
 * Keeps per-card copy progress as observable state. _build runs at construction and whenever the
 * source's cards or destinations or the settings change. It gets one watcher per card from the
 * registry, listens to each, then drops the data of cards no longer listed. Each watcher state
 * that carries a result feeds that card's speed tracker and becomes a CopyProgress, which replaces
 * or appends the card's entry. connectNotify and disconnectNotify count stateChanged listeners,
 * logging when the last one leaves and when one returns.
 */
#include "features/progress/cards_progress.h"

#include <QMetaMethod>

#include <algorithm>

#include "core/text_form.h"
#include "features/logging/logger.h"
#include "features/speed/natural_order.h"
#include "features/speed/speed_calculator.h"

namespace corvane::app {
namespace {

const Logger logger(QStringLiteral("CardsProgress"));

// Only stateChanged connections count as listeners; every other signal is ignored.
bool isStateChanged(const QMetaMethod& signal) {
  return signal == QMetaMethod::fromSignal(&StateHolderBase::stateChanged);
}

}  // namespace

QString ProgressCard::toString() const {
  return TextForm(QStringLiteral("ProgressCard")).field("niceName", niceName).field("path", path).text();
}

const CopyProgress* CardsProgressState::find(const ProgressCard& card) const {
  // Linear search by card equality (name and path). It returns nullptr while the card has no
  // result yet.
  const auto entry = std::ranges::find(progress, card, &CardProgress::card);
  return entry == progress.end() ? nullptr : &entry->progress;
}

CardsProgress::CardsProgress(CardsProgressSource& source, const StateHolder<SettingsData>& settings,
                             WaitForFilesRegistry& watchers, std::shared_ptr<IClock> clock, QObject* parent)
    : StateHolder<CardsProgressState>(CardsProgressState{}, parent),
      source_(source),
      settings_(settings),
      watchers_(watchers),
      clock_(std::move(clock)) {
  connect(&source_, &CardsProgressSource::changed, this, &CardsProgress::_build);
  // Settings trigger a full rebuild because ignoredFileEndings and useWaitForFiles go into every
  // watcher's parameters.
  connect(&settings_, &StateHolderBase::stateChanged, this, &CardsProgress::_build);
  _build();
}

CardsProgress::~CardsProgress() { logger.info(QStringLiteral("CardsProgress disposed")); }

// Counted here: asking Qt for the receivers from inside these notifications would deadlock.
void CardsProgress::connectNotify(const QMetaMethod& signal) {
  if (!isStateChanged(signal)) return;
  // This is a post-increment: only the step from 0 to 1 listener, after a cancellation, clears the
  // flag and logs.
  if (listeners_++ == 0 && cancelled_) {
    cancelled_ = false;
    logger.info(QStringLiteral("CardsProgress resumed"));
  }
}

void CardsProgress::disconnectNotify(const QMetaMethod& signal) {
  // The zero guard keeps the count from going negative when a disconnect arrives without a counted
  // connect.
  if (!isStateChanged(signal) || listeners_ == 0) return;
  if (--listeners_ == 0) {
    cancelled_ = true;
    logger.info(QStringLiteral("CardsProgress cancelled"));
  }
}

void CardsProgress::_build() {
  logger.info(QStringLiteral("CardsProgress build"));
  // Cards and settings are read once, so the whole rebuild works from one snapshot.
  const QList<ProgressCard> cards = source_.cards();
  const SettingsData& settings = settings_.state();

  std::vector<Watched> watched;
  for (const ProgressCard& card : cards) {
    // All cards share the same destinations and settings; only the card path differs between the
    // parameter sets.
    const WaitForFilesParams params{card.path, source_.destinationPaths(), settings.ignoredFileEndings,
                                    settings.useWaitForFiles, false};
    auto watcher = watchers_.watcherFor(params);
    auto connection =
        watcher->listen(this, [this, card](const WaitForFilesState& state) { _onWatcherState(card, state); });
    watched.push_back({card, std::move(watcher), connection});
  }
  // New watchers are fetched before the old list is released, so the old shared pointers keep
  // their watchers alive while the registry is asked again.
  for (const Watched& old : watched_) disconnect(old.connection);
  watched_ = std::move(watched);  // watchers no card uses any more are discarded here

  // Cards that left the list take their progress and speed samples with them.
  std::erase_if(trackers_, [&](const auto& tracker) { return !cards.contains(tracker.first); });
  // Entries of removed cards go out through setState, so listeners see the shorter list before the
  // current watcher states are replayed.
  CardsProgressState remaining = state();
  remaining.progress.removeIf([&](const CardProgress& entry) { return !cards.contains(entry.card); });
  setState(std::move(remaining));

  // Replays each watcher's current state, so a card that already has a result shows progress
  // without waiting for its next change. It iterates a copy because each call runs setState, and a
  // listener causing a rebuild would replace watched_.
  for (const Watched& entry : std::vector<Watched>(watched_)) _onWatcherState(entry.card, entry.watcher->state());
}

void CardsProgress::_onWatcherState(const ProgressCard& card, const WaitForFilesState& state) {
  // A state without a result leaves the card's previous entry, if any, unchanged.
  if (!state.result) return;
  addSpeedMeasurement(card, *state.result);
  // The speed sample is added first, so the average used for the estimate includes this result.
  const CopyProgress progress = CopyProgress::fromCheckResult(*state.result, getAverageSpeed(card), clock_->now());
  CardsProgressState next = this->state();
  const auto entry = std::ranges::find(next.progress, card, &CardProgress::card);
  // A card is appended on its first result, which is what gives the list its first-result order.
  if (entry == next.progress.end()) {
    next.progress.append({card, progress});
  } else {
    entry->progress = progress;
  }
  setState(std::move(next));
}

SpeedMeasurementTracker* CardsProgress::trackerFor(const ProgressCard& card) {
  const auto found = std::ranges::find(trackers_, card, &std::pair<ProgressCard, SpeedMeasurementTracker>::first);
  return found == trackers_.end() ? nullptr : &found->second;
}

void CardsProgress::addSpeedMeasurement(const ProgressCard& card, const CheckResult& result) {
  SpeedMeasurementTracker* tracker = trackerFor(card);
  // The tracker is created before the destinations check, so a card has one from its first result
  // on.
  if (!tracker) tracker = &trackers_.emplace_back(card, SpeedMeasurementTracker(clock_)).second;
  if (result.destinations.empty()) return;

  // The speed is measured on one destination: the one that sorts last.
  const QString measured = *std::ranges::max_element(result.destinations, naturalLess);
  // In natural order "D:/Backup 10" sorts after "D:/Backup 9", so "D:/Backup 10" is measured.
  const SignatureSet* missing = result.missing.find(measured);
  // The sample is total minus the bytes missing at that destination. For example, 1000 total with
  // 300 missing samples 700, and with nothing missing it samples 1000.
  tracker->addMeasurement(result.totalBytes - (missing ? totalBytesOf(*missing) : 0));
}

double CardsProgress::getAverageSpeed(const ProgressCard& card) const {
  const auto found = std::ranges::find(trackers_, card, &std::pair<ProgressCard, SpeedMeasurementTracker>::first);
  // A card without a tracker, such as one that never had a result, reports speed 0.
  return found == trackers_.end() ? 0 : SpeedCalculator::calculateMovingAverageSpeed(found->second.measurements());
}

}  // namespace corvane::app
