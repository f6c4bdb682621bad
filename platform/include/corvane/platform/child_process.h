#pragma once
// Starting other programs and waiting for them.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {

struct ProgramOutcome {
  int exit_code;       // a Linux process ended by a signal gives 128 + the signal number
  std::string output;  // standard output, when it was captured
};

// What becomes of a child's standard output.
enum class ChildOutput { inherited, captured, discarded };

class ChildProcess {
public:
  struct Handle;
  // `program` is a path or a name looked up on PATH. Errors are the system's text.
  static std::expected<ChildProcess, std::string> start(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        ChildOutput output = ChildOutput::inherited);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  // Kills a child that is still running and reaps it.
  ~ChildProcess();

  std::uint32_t id() const;
  // Reads the captured output to its end, then waits for the exit.
  std::expected<ProgramOutcome, std::string> wait();
  // Linux: SIGTERM, the service's stop request. Windows: TerminateProcess.
  void request_stop();

private:
  explicit ChildProcess(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// Runs a program to its end and gives its exit code.
std::expected<int, std::string> run_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace corvane::platform
