/*
 * Wraps one Win32 handle so it has a single owner. Moves hand the handle over and leave the source
 * empty, reset closes the old handle before storing a new one, and release hands the raw handle
 * back without closing it, after which the caller must close it.
 */
#pragma once
// Owns one Win32 handle and closes it on every path. Both INVALID_HANDLE_VALUE and null mean "none".
#include <windows.h>

#include <utility>

namespace corvane::platform {

class UniqueHandle {
public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  // The moved-from object is left holding INVALID_HANDLE_VALUE, so its destructor closes nothing.
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // The self-move check keeps the handle from being closed and then kept; otherwise reset closes
    // the current handle before taking the other's.
    if (this != &other) reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
    return *this;
  }
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    // The operator bool test skips CloseHandle for both empty values, so a null from an API such
    // as OpenProcess is never closed.
    if (*this) ::CloseHandle(handle_);
    handle_ = handle;
  }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace corvane::platform
