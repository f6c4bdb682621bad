#pragma once
#include <QString>

#include <filesystem>
#include <vector>

namespace corvane::app {

// Puts the folders named like the card first (same first 6 characters as the card root's name, highest
// name first: A003 before A001), then the others, newest first. A destination organised by card or roll
// name is then searched where the card's files most likely are.
void sortDirectoriesBySourcePrefix(std::vector<std::filesystem::path>& folders, const QString& source);

}  // namespace corvane::app
