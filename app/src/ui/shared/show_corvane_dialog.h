#pragma once
// The one way every screen shows a modal dialog, and the context code outside the screens uses for it.
#include "core/window_facility.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <optional>

class QQmlComponent;

namespace corvane::app {

// The main window's current context (the item its pages live in); null before the frame is built. The
// frame sets it; alerts and the about box read it.
QQuickItem* windowsContext();
void setWindowsContext(QQuickItem* context);

// Shows and focuses the main window. Then, unless `context` is no longer in a window (the result is
// nothing at once), creates the dialog from `builder` (a QtQuick.Controls Popup or Dialog) over the
// window, modal and not closed by a click outside it, and completes when it closes: with the dialog's
// `returnValue` property (Dialog's own `result` is its accept/reject code), or nothing when that is unset.
QCoro::Task<std::optional<QVariant>> showCorvaneDialog(IWindowFacility* window, QPointer<QQuickItem> context,
                                                      QQmlComponent* builder);

}  // namespace corvane::app
