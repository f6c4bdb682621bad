/*
 * Installs, removes and runs the program as a Windows service. run_service_dispatcher stores the
 * entry in a static and hands control to the service control manager, which calls service_main on
 * its own thread. To receive stop requests the entry calls register_handler, which stores the stop
 * callback in another static, then report_running, and finally report_stopped, which lets the
 * dispatcher return. control_handler forwards a stop request to that callback, and EntryProgress
 * keeps the dispatcher's caller waiting until the entry itself has returned.
 */
#include "corvane/platform/service_manager.h"

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "corvane/platform/system_error.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {

// Hides the SERVICE_STATUS_HANDLE from the header; the handle is never closed here.
struct ServiceControl::Handle {
  SERVICE_STATUS_HANDLE status = nullptr;
};

namespace {

// Deleter that lets unique_ptr close service control manager and service handles on every return
// path.
struct ServiceHandleCloser {
  void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

// Must be called right after the failing call, since it reads the last error at that moment.
std::string failure(const std::string& what) { return what + ": " + system_error_text(::GetLastError()); }

std::wstring binary_path(const std::string& executable_path) {
  const std::wstring path = to_wide(executable_path);
  // A path containing a space is wrapped in quotes so the service manager does not split it at the
  // space.
  return path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
}

// The dispatcher calls the service entry and the control handler through plain functions; both live as long as
// the process, since the service control manager may call the handler at any time.
std::function<void()>& service_entry() {
  static std::function<void()> entry;
  return entry;
}

std::function<void()>& stop_handler() {
  static std::function<void()> handler;
  return handler;
}

// The dispatcher returns as soon as the service reports STOPPED, while the entry still writes its last log
// line; the process must not end before the entry has returned.
class EntryProgress {
public:
  void started() { set(State::running); }
  void finished() { set(State::finished); }
  // Returns at once if service_main never ran or has finished; otherwise blocks until finished is
  // set.
  void wait_unless_never_started() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::running; });
  }

private:
  enum class State { not_started, running, finished };
  // The state changes under the mutex, so a waiter cannot miss a change between testing state_ and
  // going to sleep.
  void set(State state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::not_started;
};

EntryProgress& entry_progress() {
  static EntryProgress progress;
  return progress;
}

// Arguments from the manager are ignored; the stored entry runs between the two progress marks.
void WINAPI service_main(DWORD, LPWSTR*) {
  entry_progress().started();
  service_entry()();
  entry_progress().finished();
}

DWORD WINAPI control_handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      stop_handler()();
      // Success is reported once the callback returns; the stopped state itself comes later from
      // report_stopped.
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// No pending states are ever reported, so the checkpoint and wait hint stay zero.
bool set_status(SERVICE_STATUS_HANDLE handle, DWORD state, DWORD controls) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = controls;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwCheckPoint = 0;
  status.dwWaitHint = 0;
  return ::SetServiceStatus(handle, &status);
}

}  // namespace

std::expected<void, std::string> install_service(const ServiceRegistration& registration) {
  const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return std::unexpected(failure("Failed to open service control manager"));
  // Asks only for SERVICE_CHANGE_CONFIG, the right the description call below needs; an existing
  // service of the same name makes creation fail.
  const ServiceHandle service(::CreateServiceW(
      manager.get(), to_wide(registration.name).c_str(), to_wide(registration.display_name).c_str(),
      SERVICE_CHANGE_CONFIG, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
      binary_path(registration.executable_path).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) return std::unexpected(failure("Failed to create service"));
  std::wstring description = to_wide(registration.description);
  // Points into description, which must outlive the call.
  SERVICE_DESCRIPTIONW config{description.data()};
  if (!::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &config))
    return std::unexpected(failure("Failed to set service description"));
  return {};
}

std::expected<void, std::string> uninstall_service(const ServiceRegistration& registration) {
  const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return std::unexpected(failure("Failed to open service control manager"));
  const ServiceHandle service(::OpenServiceW(manager.get(), to_wide(registration.name).c_str(), DELETE | SERVICE_STOP));
  if (!service) return std::unexpected(failure("Failed to open service"));
  // The stop result is ignored, so a service that is not running is still deleted; the two-second
  // pause gives a running one time to stop first.
  SERVICE_STATUS status{};
  ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  ::Sleep(2000);
  if (!::DeleteService(service.get())) return std::unexpected(failure("Failed to delete service"));
  return {};
}

std::expected<void, std::string> run_service_dispatcher(const std::string& name, std::function<void()> entry) {
  service_entry() = std::move(entry);
  std::wstring service_name = to_wide(name);
  const SERVICE_TABLE_ENTRYW table[] = {{service_name.data(), service_main}, {nullptr, nullptr}};
  // Blocks until the service has stopped; it fails when the program was not started by the service
  // control manager.
  if (!::StartServiceCtrlDispatcherW(table)) return std::unexpected(system_error_text(::GetLastError()));
  entry_progress().wait_unless_never_started();
  return {};
}

ServiceControl::ServiceControl(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ServiceControl::ServiceControl(ServiceControl&&) noexcept = default;
ServiceControl& ServiceControl::operator=(ServiceControl&&) noexcept = default;
ServiceControl::~ServiceControl() = default;

std::expected<ServiceControl, std::string> ServiceControl::register_handler(const std::string& name,
                                                                           std::function<void()> on_stop) {
  // Stored before registering, so a stop request arriving right after registration finds the
  // callback.
  stop_handler() = std::move(on_stop);
  const SERVICE_STATUS_HANDLE status = ::RegisterServiceCtrlHandlerExW(to_wide(name).c_str(), control_handler, nullptr);
  if (status == nullptr) return std::unexpected(failure("Failed to register service control handler"));
  return ServiceControl(std::make_unique<Handle>(status));
}

std::expected<void, std::string> ServiceControl::report_running() {
  // From here on the manager offers the stop control.
  if (!set_status(handle_->status, SERVICE_RUNNING, SERVICE_ACCEPT_STOP))
    return std::unexpected(failure("Failed to report the running state"));
  return {};
}

// Failure is ignored; the dispatcher returns once this state is accepted.
void ServiceControl::report_stopped() { set_status(handle_->status, SERVICE_STOPPED, 0); }

}  // namespace corvane::platform
