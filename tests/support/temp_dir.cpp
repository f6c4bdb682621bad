/*
 * Test helpers: TempDir claims a fresh randomly named folder under the system temporary folder and
 * removes it recursively when destroyed, while the free functions move whole files as raw bytes
 * and build repeatable test data.
 */
#include "temp_dir.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>

namespace corvane::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false when the name already exists, so a collision just tries another
  // random name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = fs::temp_directory_path() / ("corvane-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::byte> read_file(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  std::vector<std::byte> bytes(stream ? fs::file_size(file) : 0);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Trims to the bytes actually read, in case the file shrank after being sized.
  bytes.resize(static_cast<std::size_t>(stream.gcount()));
  return bytes;
}

void write_file(const fs::path& file, const std::vector<std::byte>& bytes) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::byte> patterned_bytes(std::size_t size) {
  std::vector<std::byte> bytes(size);
  // A fixed nonzero seed gives the same bytes on every call; a zero state would stay zero under
  // these shifts.
  std::uint32_t state = 2463534242u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Keeps only the low 8 bits of the state.
    byte = static_cast<std::byte>(state);
  }
  return bytes;
}

}  // namespace corvane::testing
