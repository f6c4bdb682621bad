/*
 * Registers the program as a systemd service by writing a unit file and enabling it, and can
 * remove it again. It also runs the service side: readiness and stopping are reported as datagrams
 * to NOTIFY_SOCKET, and SIGTERM is turned into a stop callback. CORVANE_SYSTEM_ROOT sends unit
 * files to another root. In that case systemctl runs offline with --root, and daemon-reload and
 * stop are skipped. register_handler must run before other threads start, so that they inherit the
 * blocked SIGTERM.
 */
#include "corvane/platform/service_manager.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "corvane/platform/child_process.h"
#include "corvane/platform/linux/unique_fd.h"
#include "corvane/platform/system_error.h"

namespace corvane::platform {

// The handle is empty on Linux, because the waiting thread and the environment carry all the
// state.
struct ServiceControl::Handle {};

namespace {

namespace fs = std::filesystem;

std::string errno_text() { return system_error_text(last_system_error()); }

std::string system_root() {
  const char* root = std::getenv("CORVANE_SYSTEM_ROOT");
  // A variable that is unset and one that is empty both mean the real root "/".
  return root != nullptr && *root != '\0' ? root : "/";
}

// This is a plain path comparison. Only a root equal to "/" counts as real, and that decides
// whether systemctl runs live or offline.
bool on_real_root(const std::string& root) { return fs::path(root) == fs::path("/"); }

fs::path unit_path(const std::string& root, const std::string& unit_name) {
  return fs::path(root) / "etc/systemd/system" / unit_name;
}

std::string exec_start(const std::string& path) {
  // A path with a space is quoted so systemd reads it as one word.
  return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// Type=notify makes systemd wait for READY=1 from report_running before it counts the service as
// started.
std::string unit_text(const ServiceRegistration& registration) {
  return "# " + registration.description + "\n"
         "[Unit]\n"
         "Description=" + registration.display_name + "\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" + exec_start(registration.executable_path) + "\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

// systemctl, offline (--root) when the system root is overridden.
std::expected<void, std::string> systemctl(const std::string& root, const std::vector<std::string>& arguments) {
  std::vector<std::string> all;
  // --root is placed before the verb. arguments.front() still names the verb in the error text, so
  // arguments must not be empty.
  if (!on_real_root(root)) all.push_back("--root=" + root);
  all.insert(all.end(), arguments.begin(), arguments.end());
  const auto status = run_program("systemctl", all);
  if (!status) return std::unexpected("Failed to run systemctl: " + status.error());
  if (*status != 0) return std::unexpected("systemctl " + arguments.front() + " failed with exit code " + std::to_string(*status));
  return {};
}

std::expected<void, std::string> write_new_file(const fs::path& path, const std::string& text) {
  // O_EXCL makes installing fail when a unit of that name already exists, instead of overwriting
  // it.
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file) return std::unexpected("Failed to create " + path.string() + ": " + errno_text());
  // A short write counts as failure, and the partly written file stays where it is.
  if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return std::unexpected("Failed to write " + path.string() + ": " + errno_text());
  return {};
}

std::expected<void, std::string> notify_service_manager(std::string_view state) {
  const char* socket_path = std::getenv("NOTIFY_SOCKET");
  // Without NOTIFY_SOCKET there is no listener, so reporting quietly succeeds.
  if (socket_path == nullptr || *socket_path == '\0') return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(socket_path);
  // The address struct was zeroed, so copying only the name bytes leaves a terminating zero, as
  // long as the name is shorter than sun_path.
  if (length >= sizeof address.sun_path) return std::unexpected("NOTIFY_SOCKET is too long");
  std::memcpy(address.sun_path, socket_path, length);
  // A leading '@' marks an abstract socket, whose real name starts with a zero byte instead.
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
  const UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected("Failed to notify systemd: " + errno_text());
  // The length counts only the name bytes. Abstract names need this, because otherwise the
  // trailing zero bytes would become part of the name.
  const auto address_size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  if (::sendto(socket.get(), state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
               address_size) < 0)
    return std::unexpected("Failed to notify systemd: " + errno_text());
  return {};
}

}  // namespace

std::expected<void, std::string> install_service(const ServiceRegistration& registration) {
  const std::string root = system_root();
  const fs::path unit = unit_path(root, registration.unit_name);
  std::error_code error;
  // The unit folder may not exist under another root.
  fs::create_directories(unit.parent_path(), error);
  if (error) return std::unexpected("Failed to create " + unit.parent_path().string() + ": " + error.message());
  if (auto written = write_new_file(unit, unit_text(registration)); !written) return written;
  // daemon-reload needs a running systemd, so it is skipped offline. enable runs only if the
  // reload succeeded.
  auto enabled = on_real_root(root) ? systemctl(root, {"daemon-reload"}) : std::expected<void, std::string>{};
  if (enabled) enabled = systemctl(root, {"enable", registration.unit_name});
  // If enabling fails, the unit file is removed so a retry can create it again past O_EXCL. Errors
  // from the removal are ignored.
  if (!enabled) fs::remove(unit, error);
  return enabled;
}

std::expected<void, std::string> uninstall_service(const ServiceRegistration& registration) {
  const std::string root = system_root();
  const fs::path unit = unit_path(root, registration.unit_name);
  std::error_code error;
  // A filesystem error during the check is also reported as not installed.
  if (!fs::exists(unit, error)) return std::unexpected("Service " + registration.unit_name + " is not installed");
  // A failed stop, such as on a service that is not running, is ignored, and disabling goes ahead.
  if (on_real_root(root)) (void)systemctl(root, {"stop", registration.unit_name});
  // The pause also happens offline, where no stop was sent.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // If disabling fails, the unit file stays, so the service is still installed.
  if (auto disabled = systemctl(root, {"disable", registration.unit_name}); !disabled) return disabled;
  if (!fs::remove(unit, error)) return std::unexpected("Failed to remove " + unit.string() + ": " + error.message());
  // The reload makes the running systemd forget the deleted unit.
  if (on_real_root(root)) return systemctl(root, {"daemon-reload"});
  return {};
}

// The service name is ignored. INVOCATION_ID or NOTIFY_SOCKET being set is the only sign that
// systemd started the process. entry runs on the calling thread, and this function returns when
// entry does.
std::expected<void, std::string> run_service_dispatcher(const std::string&, std::function<void()> entry) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("INVOCATION_ID") && !set("NOTIFY_SOCKET"))
    return std::unexpected("The service process could not connect to the service controller (not started by systemd)");
  entry();
  return {};
}

ServiceControl::ServiceControl(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ServiceControl::ServiceControl(ServiceControl&&) noexcept = default;
ServiceControl& ServiceControl::operator=(ServiceControl&&) noexcept = default;
ServiceControl::~ServiceControl() = default;

std::expected<ServiceControl, std::string> ServiceControl::register_handler(const std::string&,
                                                                           std::function<void()> on_stop) {
  // SIGTERM is taken by one waiting thread; threads started later inherit the blocked mask.
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, SIGTERM);
  // pthread_sigmask returns its error number instead of setting errno, so that number is passed on
  // directly.
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &stop_signal, nullptr); error != 0)
    return std::unexpected("Failed to block SIGTERM: " + system_error_text(static_cast<std::uint32_t>(error)));
  // Like the Windows dispatcher thread, it lives as long as the process.
  std::thread([stop_signal, on_stop = std::move(on_stop)] {
    int received = 0;
    // sigwait is retried until it succeeds. on_stop then runs once and the thread ends, so any
    // later SIGTERM stays blocked and pending.
    while (::sigwait(&stop_signal, &received) != 0) {
    }
    on_stop();
  }).detach();
  // The thread is detached, so it does not depend on how long the returned object lives.
  return ServiceControl(std::make_unique<Handle>());
}

// Without NOTIFY_SOCKET this succeeds without sending anything.
std::expected<void, std::string> ServiceControl::report_running() { return notify_service_manager("READY=1"); }

// Send failures are dropped, because stopping goes on regardless.
void ServiceControl::report_stopped() { (void)notify_service_manager("STOPPING=1"); }

}  // namespace corvane::platform
