#pragma once
#include <QStringList>

namespace corvane::app {

// `corvane verify CARD DEST... [--ignore EXT,...] [--json]`: which files of the card each destination
// misses. Exit code 0 when nothing is missing, 1 when something is, 2 on an error (message on stderr).
int runVerifyCommand(const QStringList& arguments);

}  // namespace corvane::app
