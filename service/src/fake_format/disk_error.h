#pragma once
// Failures of the raw disk and volume operations: a kind whose prefix leads the text, and a detail.
#include <string>

#include "corvane/platform/raw_drive.h"
#include "corvane/platform/volume_control.h"

namespace corvane::service {

struct DiskError {
  enum class Kind { open_failed, read_failed, write_failed, seek_failed, io_error };
  Kind kind;
  std::string detail;

  std::string text() const;

  // "{path}: {system error}" for open, read and write; a failed flush is a failed write.
  static DiskError from(const platform::DriveFailure& failure, const std::string& path);
  // Volume control codes: "Lock failed: error code {code}" and the like.
  static DiskError from(const platform::VolumeFailure& failure, const std::string& path);
};

}  // namespace corvane::service
