#pragma once
// Conversions between the app's path texts (QString) and std::filesystem paths, which the scans use.
#include <QString>

#include <filesystem>

namespace corvane::app {

std::filesystem::path toPath(const QString& text);
QString pathText(const std::filesystem::path& path);
// The last component ("A001 1" of "/media/A001 1/"); a root ("/", "E:\") is its own base name.
QString baseName(const QString& path);

}  // namespace corvane::app
