/*
 * Builds the service's registration from the running executable for install and uninstall, and
 * runs the two serving modes. In service mode the platform dispatcher calls serve_until_stopped.
 * It installs an info-level file log in the service log folder, registers a stop handler and
 * reports running. It then starts the pipe server on a detached thread and blocks on a shared
 * StopSignal until the handler fires. Console mode logs every level to the console and to a file
 * in the temporary folder, and runs the pipe server on the calling thread.
 */
#include "lifecycle/lifecycle.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "corvane/platform/log_folder.h"
#include "corvane/platform/process_image.h"
#include "corvane/platform/service_manager.h"
#include "corvane/platform/service_pipe.h"
#include "corvane/platform/system_error.h"
#include "logging/log.h"
#include "logging/log_sinks.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view service_target = "fake_format::service";
constexpr std::string_view program_target = "corvane_service";
constexpr std::string_view service_name = "CorvaneService";

// Fails only when the executable path cannot be read; install and uninstall both pass that error
// on unchanged.
std::expected<platform::ServiceRegistration, std::string> registration() {
  const auto executable = platform::current_executable_path();
  if (!executable) return std::unexpected("Failed to get executable path: " + platform::system_error_text(executable.error()));
  return platform::ServiceRegistration{
      .name = std::string(service_name),
      .display_name = "Corvane Disk Service",
      .description = "Handles privileged disk operations for Corvane",
      .unit_name = "corvane-service.service",
      .executable_path = *executable,
  };
}

// One-shot signal from the service manager's thread to the waiting service thread. Shared, because the
// service manager may still hold the handler after the service thread has returned.
class StopSignal {
public:
  void signal() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate lets a signal that came before wait was entered still end the wait at once,
    // and it absorbs spurious wake-ups.
    changed_.wait(lock, [this] { return stopped_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

// Start-up, serving on the pipe thread, and the stop sequence. An error means the service never reported running.
std::expected<void, std::string> serve_until_stopped(const RequestHandler& handle_request) {
  const fs::path folder = platform::service_log_folder();
  // Runs before any log sink is installed, which is why prepare_log_folder writes its warning
  // straight to the error stream.
  if (auto prepared = prepare_log_folder(folder); !prepared) return prepared;
  auto file = file_log_sink(folder / "service.log");
  if (!file) return std::unexpected(file.error());
  // Only error, warn and info reach the service log; the pipe server's debug records of each
  // request and response are dropped here.
  set_log_sink(filter_log_level(LogLevel::info, std::move(*file)));
  log_info(service_target, "Corvane service starting");

  // Captured by value in the handler, so the signal stays alive as long as the service manager
  // keeps the handler, even after this frame returns.
  const auto stop = std::make_shared<StopSignal>();
  auto control = platform::ServiceControl::register_handler(std::string(service_name), [stop] {
    log_info(service_target, "Service stop requested");
    stop->signal();
  });
  if (!control) return std::unexpected(control.error());
  // The pipe thread starts only after running is reported, so a failed report leaves no serving
  // thread behind.
  if (auto running = control->report_running(); !running) return running;
  log_info(service_target, "Service is now running");

  // Not joined: a command in progress does not hold up the stop, the process ends with it.
  std::thread([handle_request] {
    const PipeServerError error = run_pipe_server(platform::service_pipe_name(), handle_request);
    log_error(service_target, "Pipe server error: " + error.message);
  }).detach();

  // Blocks until the stop handler runs; the pipe thread keeps serving meanwhile and may still be
  // inside a command when report_stopped is sent.
  stop->wait();
  log_info(service_target, "Shutting down service");
  control->report_stopped();
  log_info(service_target, "Service stopped");
  return {};
}

}  // namespace

std::expected<void, std::string> install() {
  const auto service = registration();
  if (!service) return std::unexpected(service.error());
  return platform::install_service(*service);
}

std::expected<void, std::string> uninstall() {
  const auto service = registration();
  if (!service) return std::unexpected(service.error());
  return platform::uninstall_service(*service);
}

std::expected<void, std::string> run_service_mode(RequestHandler handle_request) {
  return platform::run_service_dispatcher(std::string(service_name), [handle_request = std::move(handle_request)] {
    // The dispatcher callback has no error channel, so a serving failure can only be logged under
    // the program target.
    if (auto served = serve_until_stopped(handle_request); !served)
      log_error(program_target, "Service failed: " + served.error());
  });
}

std::string run_console_mode(const RequestHandler& handle_request) {
  std::error_code error;
  const fs::path temporary_folder = fs::temp_directory_path(error);
  if (error) return "Failed to find the temporary folder: " + error.message();
  auto file = file_log_sink(temporary_folder / "corvane_service.log");
  if (!file) return file.error();
  // No level filter here, unlike service mode, so debug records with each request and response
  // appear on the console and in the file.
  set_log_sink(combine_log_sinks(console_log_sink(), std::move(*file)));
  log_info(program_target, "Running in console mode");
  // run_pipe_server returns only when a pipe instance cannot be created, so this text is always a
  // failure message.
  return run_pipe_server(platform::service_pipe_name(), handle_request).message;
}

std::expected<void, std::string> prepare_log_folder(const fs::path& folder) {
  std::error_code error;
  // Checked before creating, so only a newly made folder gets restricted; an existing one keeps
  // its rights. If the check itself fails, existed is false and the folder is treated as new.
  const bool existed = fs::exists(folder, error);
  // Overwrites any error left by the exists check, so only a failure to create the folder is
  // reported.
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create log directory " + folder.string() + ": " + error.message());
  if (existed) return {};
  if (auto restricted = platform::restrict_folder_to_administrators(folder.string()); !restricted)
    std::fprintf(stderr, "Warning: Failed to set restrictive ACLs on log directory: %s\n", restricted.error().c_str());
  return {};
}

}  // namespace corvane::service
