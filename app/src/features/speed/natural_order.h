#pragma once
#include <QString>

namespace corvane::app {

// Natural order: runs of digits compare by their numeric value ("dest2" < "dest10"), everything else
// character by character, case-sensitive.
bool naturalLess(const QString& a, const QString& b);

}  // namespace corvane::app
