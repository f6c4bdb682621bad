#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::byte> read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::vector<std::byte>& bytes);

// Bytes that differ from position to position, so a misplaced or partial write shows.
std::vector<std::byte> patterned_bytes(std::size_t size);

}  // namespace corvane::testing
