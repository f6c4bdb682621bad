#pragma once
// What copy progress follows: the cards in the cards list and the effective destination folders. The
// cards workflow and the destinations holder provide it; tests give a fake.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace corvane::app {

// The card a progress belongs to: its display name and its mount path.
struct ProgressCard {
  QString niceName;
  QString path;

  bool operator==(const ProgressCard&) const = default;
  QString toString() const;
};

class CardsProgressSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual QList<ProgressCard> cards() const = 0;
  virtual QStringList destinationPaths() const = 0;

 signals:
  // The cards list or the destinations changed.
  void changed();
};

}  // namespace corvane::app
