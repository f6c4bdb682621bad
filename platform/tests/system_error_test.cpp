/*
 * Checks how system error codes become text. On Windows the text is the system message followed by
 * the HRESULT in parentheses, or the HRESULT alone when there is no message. On Linux it is the
 * errno message followed by the number.
 */
#include "corvane/platform/system_error.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane::platform {
namespace {

#ifdef _WIN32
TEST(SystemError, WindowsMessageWithHresult) {
  const auto text = system_error_text(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(text.ends_with(". (0x80070005)")) << text;
  EXPECT_GT(text.size(), std::string(". (0x80070005)").size());
}

TEST(SystemError, WindowsCodeWithoutMessageIsHresultAlone) {
  // 0xBEEF maps to the HRESULT 0x8007BEEF, and with no message text the result is only that value.
  EXPECT_EQ(system_error_text(0xBEEF), "0x8007BEEF");
}
#else
TEST(SystemError, LinuxMessageWithErrno) {
  EXPECT_EQ(system_error_text(13), "Permission denied (errno 13)");
  EXPECT_EQ(system_error_text(2), "No such file or directory (errno 2)");
}
#endif

}  // namespace
}  // namespace corvane::platform
