#pragma once
// The service's local request channel. Windows: the message-mode named pipe "\\.\pipe\CorvaneService".
// Linux: a SOCK_SEQPACKET Unix socket (one datagram = one message), by default /run/corvane/service.sock.
// The server keeps one instance at a time: while a client is served nobody else can connect.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::platform {

// Largest request or response message the service reads in one go.
inline constexpr std::size_t service_pipe_buffer_size = 4096;

// "\\.\pipe\CorvaneService"; on Linux $CORVANE_SERVICE_SOCKET or "/run/corvane/service.sock".
std::string service_pipe_name();

// A system error code (GetLastError / errno).
struct PipeError {
  std::uint32_t code;
};

// One connected client. Closing it (destructor) disconnects the client.
class PipeConnection {
public:
  struct Handle;
  explicit PipeConnection(std::unique_ptr<Handle> handle);
  PipeConnection(PipeConnection&&) noexcept;
  PipeConnection& operator=(PipeConnection&&) noexcept;
  ~PipeConnection();

  // One message of at most service_pipe_buffer_size bytes. A longer message, a closed peer or an empty
  // message is an error (the server ends the connection on it).
  std::expected<std::string, PipeError> read_message();
  // Writes one message and waits until the client has it.
  std::expected<void, PipeError> write_message(std::string_view message);
  // The process id of the connected client.
  std::expected<std::uint32_t, PipeError> client_process_id() const;

private:
  std::unique_ptr<Handle> handle_;
};

// One waiting server instance of the channel.
class PipeInstance {
public:
  struct Handle;
  // Creates the instance; on Linux also creates the socket's folder (0755) and makes the socket 0666.
  static std::expected<PipeInstance, PipeError> create(const std::string& name);
  PipeInstance(PipeInstance&&) noexcept;
  PipeInstance& operator=(PipeInstance&&) noexcept;
  ~PipeInstance();

  // Blocks until a client connects. The instance is used up either way.
  std::expected<PipeConnection, PipeError> wait_for_client();

private:
  explicit PipeInstance(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// Client side: connects without waiting (a busy or missing server is an error at once).
class PipeClient {
public:
  struct Handle;
  static std::expected<PipeClient, PipeError> connect(const std::string& name);
  PipeClient(PipeClient&&) noexcept;
  PipeClient& operator=(PipeClient&&) noexcept;
  ~PipeClient();

  std::expected<void, PipeError> write_message(std::string_view message);
  // One whole message of any length; a closed connection is an error.
  std::expected<std::string, PipeError> read_message();

private:
  explicit PipeClient(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace corvane::platform
