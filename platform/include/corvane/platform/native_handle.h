#pragma once
// The owning handle type of the system the platform library is built for.
#ifdef _WIN32
#include "corvane/platform/win32/unique_handle.h"
#else
#include "corvane/platform/linux/unique_fd.h"
#endif

namespace corvane::platform {

#ifdef _WIN32
using NativeHandle = UniqueHandle;
#else
using NativeHandle = UniqueFd;
#endif

}  // namespace corvane::platform
