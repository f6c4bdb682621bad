/*
 * Carries whole messages between the service and local clients over one named pipe. The server
 * creates a PipeInstance for each waiting slot, wait_for_client moves its handle into a
 * PipeConnection, and that connection reads requests and writes replies. A PipeClient opens the
 * same name and switches to message reading. Each Handle wraps the Windows handle, which keeps the
 * header free of Windows types.
 */
#include "corvane/platform/service_pipe.h"

#include <windows.h>
#include <sddl.h>

#include <memory>

#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {

// A server instance disconnects its client before it is closed.
struct PipeConnection::Handle {
  UniqueHandle pipe;
  explicit Handle(UniqueHandle connected) : pipe(std::move(connected)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The disconnect runs before UniqueHandle closes the pipe; a moved-out pipe is skipped.
  ~Handle() {
    if (pipe) ::DisconnectNamedPipe(pipe.get());
  }
};
struct PipeInstance::Handle {
  UniqueHandle pipe;
};
struct PipeClient::Handle {
  UniqueHandle pipe;
};

namespace {

// Wraps the last error, so call it right after the failing call.
PipeError last_error() { return PipeError{::GetLastError()}; }

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// SYSTEM and Administrators: full control; authenticated users: read and write. Not inherited by children.
constexpr wchar_t pipe_security[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;AU)";

// A short write counts as a failure, reported as ERROR_WRITE_FAULT, since the reader would
// otherwise see a cut message.
std::expected<void, PipeError> write_whole_message(HANDLE pipe, std::string_view message) {
  DWORD written = 0;
  if (!::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)) return std::unexpected(last_error());
  if (written != message.size()) return std::unexpected(PipeError{ERROR_WRITE_FAULT});
  return {};
}

}  // namespace

std::string service_pipe_name() { return R"(\\.\pipe\CorvaneService)"; }

PipeConnection::PipeConnection(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeConnection::PipeConnection(PipeConnection&&) noexcept = default;
PipeConnection& PipeConnection::operator=(PipeConnection&&) noexcept = default;
PipeConnection::~PipeConnection() = default;

std::expected<std::string, PipeError> PipeConnection::read_message() {
  // One ReadFile returns one message of at most service_pipe_buffer_size bytes.
  std::string buffer(service_pipe_buffer_size, '\0');
  DWORD received = 0;
  // A longer message fails with ERROR_MORE_DATA.
  if (!::ReadFile(handle_->pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &received, nullptr))
    return std::unexpected(last_error());
  // An empty message is treated as the end of data.
  if (received == 0) return std::unexpected(PipeError{ERROR_NO_DATA});
  buffer.resize(received);
  return buffer;
}

std::expected<void, PipeError> PipeConnection::write_message(std::string_view message) {
  if (auto written = write_whole_message(handle_->pipe.get(), message); !written) return written;
  // Waits until the client has read everything, so the connection can be closed without losing the
  // reply.
  if (!::FlushFileBuffers(handle_->pipe.get())) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint32_t, PipeError> PipeConnection::client_process_id() const {
  ULONG process_id = 0;
  // Works on the server end of a connected pipe.
  if (!::GetNamedPipeClientProcessId(handle_->pipe.get(), &process_id)) return std::unexpected(last_error());
  return static_cast<std::uint32_t>(process_id);
}

PipeInstance::PipeInstance(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeInstance::PipeInstance(PipeInstance&&) noexcept = default;
PipeInstance& PipeInstance::operator=(PipeInstance&&) noexcept = default;
PipeInstance::~PipeInstance() = default;

std::expected<PipeInstance, PipeError> PipeInstance::create(const std::string& name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The descriptor is allocated by the system; owned_descriptor frees it with LocalFree on every
  // return.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(pipe_security, SDDL_REVISION_1, &descriptor, nullptr))
    return std::unexpected(last_error());
  const std::unique_ptr<void, LocalFreer> owned_descriptor(descriptor);
  // FALSE keeps the pipe handle out of child processes.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Message mode keeps write boundaries and remote clients are refused. Each call adds one more
  // instance of the same name, without limit, with both buffers sized to hold one message.
  UniqueHandle pipe(::CreateNamedPipeW(to_wide(name).c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                       PIPE_UNLIMITED_INSTANCES, service_pipe_buffer_size, service_pipe_buffer_size, 0,
                                       &security));
  if (!pipe) return std::unexpected(last_error());
  return PipeInstance(std::make_unique<Handle>(std::move(pipe)));
}

std::expected<PipeConnection, PipeError> PipeInstance::wait_for_client() {
  // Taking the handle leaves the instance empty, so an instance serves one client only; the
  // returned connection owns the pipe from now on.
  UniqueHandle pipe = std::move(handle_->pipe);
  // ERROR_PIPE_CONNECTED means the client came between create and connect, which counts as
  // success.
  if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED)
    return std::unexpected(last_error());
  return PipeConnection(std::make_unique<PipeConnection::Handle>(std::move(pipe)));
}

PipeClient::PipeClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeClient::PipeClient(PipeClient&&) noexcept = default;
PipeClient& PipeClient::operator=(PipeClient&&) noexcept = default;
PipeClient::~PipeClient() = default;

std::expected<PipeClient, PipeError> PipeClient::connect(const std::string& name) {
  UniqueHandle pipe(
      ::CreateFileW(to_wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!pipe) return std::unexpected(last_error());
  // The client end starts in byte read mode; message mode lets reads stop at message boundaries
  // and report ERROR_MORE_DATA.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return std::unexpected(last_error());
  return PipeClient(std::make_unique<Handle>(std::move(pipe)));
}

std::expected<void, PipeError> PipeClient::write_message(std::string_view message) {
  return write_whole_message(handle_->pipe.get(), message);
}

std::expected<std::string, PipeError> PipeClient::read_message() {
  std::string message;
  char buffer[service_pipe_buffer_size];
  while (true) {
    DWORD received = 0;
    const bool whole = ::ReadFile(handle_->pipe.get(), buffer, sizeof buffer, &received, nullptr);
    // ERROR_MORE_DATA means part of a longer message arrived; it is kept and the loop reads on, so
    // a reply of 2.5 buffers takes three reads.
    if (!whole && ::GetLastError() != ERROR_MORE_DATA) return std::unexpected(last_error());
    message.append(buffer, received);
    if (whole) break;
  }
  // An empty reply is an error, as on the server side.
  if (message.empty()) return std::unexpected(PipeError{ERROR_NO_DATA});
  return message;
}

}  // namespace corvane::platform
