/*
 * Starts a program as a Windows child process whose standard output is captured through a pipe,
 * sent to the null device or inherited, and later collects that output and the exit code. start
 * builds a C-runtime-style command line, wires the handles, and hands the process handle, id and
 * optional pipe read end to a Handle owned by ChildProcess. wait drains the pipe before waiting
 * for exit and caches the code, which later calls and the destructor test; a child not yet waited
 * for at destruction is terminated and awaited.
 */
#include "corvane/platform/child_process.h"

#include <windows.h>

#include <optional>

#include "corvane/platform/system_error.h"
#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {

// exit_code stays empty until wait collects it; the destructor and request_stop test it.
struct ChildProcess::Handle {
  UniqueHandle process;
  std::uint32_t id = 0;
  std::optional<int> exit_code;
  UniqueHandle output;
};

namespace {

std::string last_error_text() { return system_error_text(::GetLastError()); }

// One argument as the C runtime splits command lines: quoted when needed, backslashes before quotes doubled.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only where a quote follows, plus one more to escape that quote;
    // elsewhere they stay literal.
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

UniqueHandle inheritable_null_device() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

ChildProcess::ChildProcess(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// Moved-from objects and already-waited children are left alone; otherwise the child is killed
// with code 1 and awaited, so its handle is not closed while it runs.
ChildProcess::~ChildProcess() {
  if (!handle_ || handle_->exit_code) return;
  ::TerminateProcess(handle_->process.get(), 1);
  ::WaitForSingleObject(handle_->process.get(), INFINITE);
}

std::expected<ChildProcess, std::string> ChildProcess::start(const std::string& program,
                                                             const std::vector<std::string>& arguments,
                                                             ChildOutput output) {
  auto handle = std::make_unique<Handle>();
  std::wstring command_line = quoted(to_wide(program));
  for (const auto& argument : arguments) command_line += L" " + quoted(to_wide(argument));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  UniqueHandle child_output;
  if (output == ChildOutput::captured) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return std::unexpected(last_error_text());
    // The read end stays in the parent and is marked non-inheritable. The parent's copy of the
    // write end closes when child_output leaves scope, so wait's reads end once the child closes
    // its output.
    handle->output.reset(read_end);
    child_output.reset(write_end);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  } else if (output == ChildOutput::discarded) {
    child_output = inheritable_null_device();
    if (!child_output) return std::unexpected(last_error_text());
  }
  if (child_output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = child_output.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return std::unexpected(last_error_text());
  ::CloseHandle(process.hThread);
  handle->process.reset(process.hProcess);
  handle->id = process.dwProcessId;
  return ChildProcess(std::move(handle));
}

std::uint32_t ChildProcess::id() const { return handle_->id; }

std::expected<ProgramOutcome, std::string> ChildProcess::wait() {
  ProgramOutcome outcome{};
  // Output is drained before waiting, so a child blocked on a full pipe can still finish.
  if (handle_->output) {
    char buffer[4096];
    DWORD received = 0;
    while (::ReadFile(handle_->output.get(), buffer, sizeof buffer, &received, nullptr) && received > 0)
      outcome.output.append(buffer, received);
    handle_->output.reset();
  }
  if (!handle_->exit_code) {
    if (::WaitForSingleObject(handle_->process.get(), INFINITE) != WAIT_OBJECT_0) return std::unexpected(last_error_text());
    DWORD code = 0;
    if (!::GetExitCodeProcess(handle_->process.get(), &code)) return std::unexpected(last_error_text());
    handle_->exit_code = static_cast<int>(code);
  }
  outcome.exit_code = *handle_->exit_code;
  return outcome;
}

void ChildProcess::request_stop() {
  if (!handle_->exit_code) ::TerminateProcess(handle_->process.get(), 1);
}

}  // namespace corvane::platform
