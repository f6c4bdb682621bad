#pragma once
// Cards that come with a companion "HDE" folder beside them: their clips are expected in the destinations
// under other names and with sizes that cannot be known in advance.
#include <QString>

#include <optional>

namespace corvane::app {

// The companion folder of a card root ("A001 1" → sibling "A001_hde"), if such a directory exists.
std::optional<QString> getHdePath(const QString& directory);

// In HDE mode a card's frame file (".ari") is expected in the destinations under this extension.
inline const QString kHdeFrameReplacement = QStringLiteral(".arx");

// True when the one-character text is a decimal digit.
bool isDigit(QStringView character);

}  // namespace corvane::app
