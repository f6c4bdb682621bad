#pragma once
// Where the app log lives: the user's roaming application-data folder, then the company and product
// folders named from the running program's version record (Windows: RoamingAppData\HALVICK\Corvane;
// Linux: $XDG_DATA_HOME/HALVICK/Corvane, ~/.local/share/HALVICK/Corvane by default).
#include <QString>

namespace corvane::app {

inline const QString logFileName = QStringLiteral("Corvane.log");

// Characters a folder name cannot hold become '_', trailing blanks and dots go, at most 255 characters.
QString sanitizeFolderName(const QString& name);

// Creates the folder when missing. Company and product come from the application's organisation and
// application name (the host sets them from its version record); an empty product name falls back to the
// executable's base name. Throws std::runtime_error when the system has no such folder for the user.
QString getLogDir();
QString getLogPath();

}  // namespace corvane::app
