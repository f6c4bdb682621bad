#include "corvane/platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "corvane/platform/linux/unique_fd.h"
#include "corvane/platform/system_error.h"

extern char** environ;

namespace corvane::platform {

// exit_code is set once the child has been reaped; after that no signal is sent to the pid, since
// the number may belong to another process. output is the read end of the pipe when output is
// captured.
struct ChildProcess::Handle {
  pid_t pid = -1;
  std::optional<int> exit_code;
  UniqueFd output;
};

namespace {

std::string error_text(int code) { return system_error_text(static_cast<std::uint32_t>(code)); }

// A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137. Any
// other status gives -1.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Owns posix_spawn file actions so they are destroyed on every return from start.
class SpawnActions {
public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::ChildProcess(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// A child never waited for is killed and reaped here so it does not stay behind as a zombie.
// waitpid is retried while a signal interrupts it.
ChildProcess::~ChildProcess() {
  if (!handle_ || handle_->exit_code) return;
  ::kill(handle_->pid, SIGKILL);
  int status;
  while (::waitpid(handle_->pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::expected<ChildProcess, std::string> ChildProcess::start(const std::string& program,
                                                             const std::vector<std::string>& arguments,
                                                             ChildOutput output) {
  auto handle = std::make_unique<Handle>();
  SpawnActions actions;
  UniqueFd output_write_end;
  // With discarded output the child's stdout goes to /dev/null. With captured output it goes to a
  // pipe. Otherwise stdout, and stderr in every mode, stay the parent's.
  if (output == ChildOutput::discarded) {
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else if (output == ChildOutput::captured) {
    int ends[2];
    // O_CLOEXEC closes both original ends in the child at exec. Only the copy duplicated onto
    // STDOUT_FILENO survives there, because dup2 clears the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(error_text(errno));
    handle->output.reset(ends[0]);
    // The parent's write end lives only until start returns. Once it closes, the read in wait sees
    // end-of-file when the child and any process sharing its stdout finish.
    output_write_end.reset(ends[1]);
    ::posix_spawn_file_actions_adddup2(actions.get(), output_write_end.get(), STDOUT_FILENO);
  }
  std::vector<char*> argv;
  // argv[0] is the program as given. The const_casts only fit posix_spawnp's signature; the
  // strings stay owned by the caller.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int result = ::posix_spawnp(&handle->pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // posix_spawnp returns its error number directly rather than through errno.
  if (result != 0) return std::unexpected(error_text(result));
  return ChildProcess(std::move(handle));
}

std::uint32_t ChildProcess::id() const { return static_cast<std::uint32_t>(handle_->pid); }

std::expected<ProgramOutcome, std::string> ChildProcess::wait() {
  ProgramOutcome outcome{};
  // All output is read before waitpid, so a child that fills the pipe is not left blocked while
  // the parent waits for it to exit.
  if (handle_->output) {
    char buffer[4096];
    while (true) {
      const ssize_t received = ::read(handle_->output.get(), buffer, sizeof buffer);
      if (received > 0) {
        outcome.output.append(buffer, static_cast<std::size_t>(received));
      } else if (received == 0 || errno != EINTR) {
        break;
      }
    }
    // Closing the read end means a second wait finds no output to read and returns the cached exit
    // code.
    handle_->output.reset();
  }
  if (!handle_->exit_code) {
    int status;
    while (::waitpid(handle_->pid, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(error_text(errno));
    }
    handle_->exit_code = exit_code_of(status);
  }
  outcome.exit_code = *handle_->exit_code;
  return outcome;
}

// SIGTERM asks the child to stop; it is sent only while the child has not been reaped, and wait
// still has to collect it.
void ChildProcess::request_stop() {
  if (!handle_->exit_code) ::kill(handle_->pid, SIGTERM);
}

}  // namespace corvane::platform
