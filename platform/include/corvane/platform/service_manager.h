#pragma once
// Registration with the system's service manager and the running service's side of it.
// Windows: the service control manager. Linux: a systemd unit.
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace corvane::platform {

struct ServiceRegistration {
  std::string name;          // the service name ("CorvaneService")
  std::string display_name;  // shown by the service manager
  std::string description;
  std::string unit_name;        // the systemd unit file's name (Linux)
  std::string executable_path;  // started without arguments
};

// Registers an automatically started service; an existing registration is an error. The service is not started.
// Linux: writes the unit below $CORVANE_SYSTEM_ROOT (default "/") in etc/systemd/system, enables it and, on
// the real root, reloads systemd.
std::expected<void, std::string> install_service(const ServiceRegistration& registration);

// Asks the service to stop (ignoring the outcome), waits 2 seconds, then removes the registration.
std::expected<void, std::string> uninstall_service(const ServiceRegistration& registration);

// Runs `entry` as the service `name` and returns when it returns. Fails at once when the service manager did not
// start this process (Linux: neither INVOCATION_ID nor NOTIFY_SOCKET is set).
std::expected<void, std::string> run_service_dispatcher(const std::string& name, std::function<void()> entry);

// The running service's link to the service manager, made inside the entry.
class ServiceControl {
public:
  struct Handle;
  // `on_stop` runs on the service manager's thread when a stop is requested (Linux: SIGTERM).
  static std::expected<ServiceControl, std::string> register_handler(const std::string& name,
                                                                     std::function<void()> on_stop);
  ServiceControl(ServiceControl&&) noexcept;
  ServiceControl& operator=(ServiceControl&&) noexcept;
  ~ServiceControl();

  // Running, accepting stop requests (Linux: READY=1 to the notify socket).
  std::expected<void, std::string> report_running();
  // Stopped with exit code 0 (Linux: STOPPING=1).
  void report_stopped();

private:
  explicit ServiceControl(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace corvane::platform
