/*
 * Carries the service's request and response channel over a Unix seqpacket socket, so each send
 * arrives as one whole message. The service side calls PipeInstance::create to bind and listen,
 * then wait_for_client. That call accepts one connection and gives up the listener, so a new
 * instance is needed for each client. The client side connects by the same path. Both ends
 * exchange messages through read_message and write_message, which retry EINTR and report errno
 * values in PipeError.
 */
#include "corvane/platform/service_pipe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "corvane/platform/linux/unique_fd.h"

namespace corvane::platform {

struct PipeConnection::Handle {
  UniqueFd socket;
};
struct PipeInstance::Handle {
  UniqueFd listener;
};
struct PipeClient::Handle {
  UniqueFd socket;
};

namespace {

// Reads errno, so it must be called straight after the failing call.
PipeError last_error() { return PipeError{static_cast<std::uint32_t>(errno)}; }

std::expected<sockaddr_un, PipeError> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An empty path is also rejected with ENAMETOOLONG. The size limit leaves room for the
  // terminating zero copied below: with Linux's 108-byte sun_path, at most 107 characters fit.
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::unexpected(PipeError{ENAMETOOLONG});
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::expected<UniqueFd, PipeError> seqpacket_socket() {
  UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(last_error());
  return socket;
}

// The socket's folder is world-readable so that any user can reach the socket; authorisation is by signature.
std::expected<void, PipeError> ensure_socket_folder(const std::string& path) {
  const auto folder = std::filesystem::path(path).parent_path();
  // A bare file name means the socket goes in the current folder, which is used as it is.
  if (folder.empty()) return {};
  struct stat info {};
  // Anything already at the folder path is accepted, and its mode is left untouched.
  if (::stat(folder.c_str(), &info) == 0) return {};
  std::error_code error;
  // Errors while creating the parents are ignored, because mkdir below reports them.
  std::filesystem::create_directories(folder.parent_path(), error);
  // EEXIST is accepted, since the folder may appear after the stat above.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(last_error());
  // mkdir's mode is reduced by the umask, so chmod sets exactly 0755.
  if (::chmod(folder.c_str(), 0755) != 0) return std::unexpected(last_error());
  return {};
}

// A socket left by an earlier instance (or an earlier run) is replaced; anything else at the path is kept.
void remove_stale_socket(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symlink at the path is left alone.
  if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
}

// Returns the received byte count, or the message's full length when MSG_TRUNC is passed.
// Interrupted calls are retried.
std::expected<std::size_t, PipeError> receive(int socket, char* buffer, std::size_t size, int flags) {
  while (true) {
    const ssize_t received = ::recv(socket, buffer, size, flags);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<void, PipeError> send_message(int socket, std::string_view message) {
  while (true) {
    const ssize_t sent = ::send(socket, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(message.size())) return {};
    // On a seqpacket socket a send is all or nothing, so a partial count is reported as EMSGSIZE.
    if (sent >= 0) return std::unexpected(PipeError{EMSGSIZE});
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

}  // namespace

std::string service_pipe_name() {
  const char* path = std::getenv("CORVANE_SERVICE_SOCKET");
  // An empty variable falls back to the default path.
  if (path != nullptr && *path != '\0') return path;
  return "/run/corvane/service.sock";
}

PipeConnection::PipeConnection(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeConnection::PipeConnection(PipeConnection&&) noexcept = default;
PipeConnection& PipeConnection::operator=(PipeConnection&&) noexcept = default;
PipeConnection::~PipeConnection() = default;

std::expected<std::string, PipeError> PipeConnection::read_message() {
  // A message longer than service_pipe_buffer_size makes recvmsg set MSG_TRUNC, and the rest of it
  // is discarded. The call then fails with EMSGSIZE instead of returning a cut-off message.
  std::string buffer(service_pipe_buffer_size, '\0');
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t received;
  do {
    received = ::recvmsg(handle_->socket.get(), &message, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return std::unexpected(last_error());
  if (message.msg_flags & MSG_TRUNC) return std::unexpected(PipeError{EMSGSIZE});
  // Zero bytes is taken as the peer closing the connection and reported as EPIPE. A deliberately
  // empty message reads the same way.
  if (received == 0) return std::unexpected(PipeError{EPIPE});
  buffer.resize(static_cast<std::size_t>(received));
  return buffer;
}

std::expected<void, PipeError> PipeConnection::write_message(std::string_view message) {
  return send_message(handle_->socket.get(), message);
}

// SO_PEERCRED gives the pid recorded when the client connected.
std::expected<std::uint32_t, PipeError> PipeConnection::client_process_id() const {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(handle_->socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return std::unexpected(last_error());
  return static_cast<std::uint32_t>(credentials.pid);
}

PipeInstance::PipeInstance(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeInstance::PipeInstance(PipeInstance&&) noexcept = default;
PipeInstance& PipeInstance::operator=(PipeInstance&&) noexcept = default;
PipeInstance::~PipeInstance() = default;

std::expected<PipeInstance, PipeError> PipeInstance::create(const std::string& name) {
  const auto address = socket_address(name);
  if (!address) return std::unexpected(address.error());
  if (auto folder = ensure_socket_folder(name); !folder) return std::unexpected(folder.error());
  auto listener = seqpacket_socket();
  if (!listener) return std::unexpected(listener.error());
  // The old socket is removed only after the address, folder and socket steps succeed, so a bad
  // name leaves any existing socket in place.
  remove_stale_socket(name);
  if (::bind(listener->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return std::unexpected(last_error());
  // Mode 0666 lets any local user connect. The backlog is 1 because each instance takes only one
  // client.
  if (::chmod(name.c_str(), 0666) != 0 || ::listen(listener->get(), 1) != 0) return std::unexpected(last_error());
  return PipeInstance(std::make_unique<Handle>(std::move(*listener)));
}

std::expected<PipeConnection, PipeError> PipeInstance::wait_for_client() {
  // The listener moves into this local variable and closes when the function returns, on success
  // or failure. So wait_for_client works only once per instance.
  UniqueFd listener = std::move(handle_->listener);
  int client;
  do {
    client = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client < 0) return std::unexpected(last_error());
  // Closing the listener (the path stays) refuses other clients at once until the next instance exists.
  return PipeConnection(std::make_unique<PipeConnection::Handle>(UniqueFd(client)));
}

PipeClient::PipeClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeClient::PipeClient(PipeClient&&) noexcept = default;
PipeClient& PipeClient::operator=(PipeClient&&) noexcept = default;
PipeClient::~PipeClient() = default;

std::expected<PipeClient, PipeError> PipeClient::connect(const std::string& name) {
  const auto address = socket_address(name);
  if (!address) return std::unexpected(address.error());
  auto socket = seqpacket_socket();
  if (!socket) return std::unexpected(socket.error());
  if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return std::unexpected(last_error());
  return PipeClient(std::make_unique<Handle>(std::move(*socket)));
}

std::expected<void, PipeError> PipeClient::write_message(std::string_view message) {
  return send_message(handle_->socket.get(), message);
}

std::expected<std::string, PipeError> PipeClient::read_message() {
  // Peek with MSG_TRUNC for the whole message's length, then take it.
  char probe;
  // With MSG_PEEK and MSG_TRUNC, recv returns the whole message length without consuming it. For a
  // 300-byte message this gives 300 while only probe is filled, so the buffer below is sized
  // exactly.
  const auto length = receive(handle_->socket.get(), &probe, 1, MSG_PEEK | MSG_TRUNC);
  if (!length) return std::unexpected(length.error());
  // Zero means end of stream, and this read consumes it. A deliberately empty message also ends up
  // here.
  if (*length == 0) {
    (void)receive(handle_->socket.get(), &probe, 1, 0);
    return std::unexpected(PipeError{EPIPE});
  }
  std::string message(*length, '\0');
  const auto received = receive(handle_->socket.get(), message.data(), message.size(), 0);
  if (!received) return std::unexpected(received.error());
  // The message is trimmed in case the one received is shorter than the peeked length.
  message.resize(*received);
  return message;
}

}  // namespace corvane::platform
