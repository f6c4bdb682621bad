/*
 * Listens on a SOCK_SEQPACKET socket in the temporary folder and runs serve on its own thread,
 * which takes one message per client, records it under the mutex and sends back the handler's
 * reply. requests and commands read that record from the test's thread, and the destructor stops
 * serve before joining it.
 */
#include "fake_disk_service.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <stdexcept>

namespace corvane::app::testing {

FakeDiskService::FakeDiskService(Handler handler) : handler_(std::move(handler)) {
  listener_.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = socketPath().toStdString();
  // Copying at most size - 1 bytes into the zero-filled address keeps sun_path terminated; a
  // longer path is cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (!listener_ || ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 8) != 0) {
    throw std::runtime_error("fake disk service: cannot listen on " + path);
  }
  thread_ = std::thread([this] { serve(); });
}

FakeDiskService::~FakeDiskService() {
  ::shutdown(listener_.get(), SHUT_RDWR);  // wakes the blocked accept
  thread_.join();
}

void FakeDiskService::serve() {
  while (true) {
    // After the destructor's shutdown, accept4 fails, the empty descriptor ends the loop, and the
    // join returns.
    platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) return;
    std::string message(65536, '\0');
    const auto received = ::recv(client.get(), message.data(), message.size(), 0);
    if (received <= 0) continue;
    message.resize(static_cast<std::size_t>(received));
    // Parsing without exceptions keeps invalid text from ending the thread; the discarded value is
    // still recorded and passed to the handler.
    const auto request = nlohmann::json::parse(message, nullptr, false);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const auto response = handler_(request);
    (void)::send(client.get(), response.data(), response.size(), MSG_NOSIGNAL);
  }
}

std::vector<nlohmann::json> FakeDiskService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeDiskService::commands() const {
  std::vector<std::string> names;
  for (const auto& request : requests()) names.push_back(request.value("command", ""));
  return names;
}

}  // namespace corvane::app::testing
