#pragma once
// The search of one destination for a card's signatures. Blocking: callers run it in a background worker.
// A listing or size failure ends the search with that std::filesystem::filesystem_error.
#include <QString>

#include "features/backup/found_file.h"

namespace corvane::app {

// A card file is found when a file anywhere below `destination` has its base name and its size (its
// name alone in HDE mode). The search stops as soon as nothing is missing. Hidden entries of the
// destination are not searched; the found files record `destination` as their destination.
GetMissingResult getMissing(const QString& destination, SignatureSet missing, const QString& source);

}  // namespace corvane::app
