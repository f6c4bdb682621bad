#pragma once
// Command-line subcommands of the corvane executable ("corvane <name> <args...>"). They run without a
// display: the host gives them a QCoreApplication and returns their exit code.
#include <QString>
#include <QStringList>

namespace corvane::app {

using SubcommandFunction = int (*)(const QStringList& arguments);

// The function for `name`, or nullptr when there is no such subcommand.
SubcommandFunction findSubcommand(const QString& name);

}  // namespace corvane::app
