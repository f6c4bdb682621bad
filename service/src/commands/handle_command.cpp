/*
 * Routes a service request by its command name to one of eight handlers in a fixed table. Each
 * handler checks its parameters with the guard settings, runs one disk or volume operation, and
 * returns either a success payload or a failure message prefixed with the operation. An unknown
 * name is answered with a failure message.
 */
#include "commands/handle_command.h"

#include <array>

#include "commands/parameters.h"
#include "fake_format/fake_format.h"
#include "fake_format/volume_operations.h"
#include "logging/log.h"

namespace corvane::service {
namespace {

using nlohmann::json;

// A parameter rejection already holds its full message and is passed on without a prefix.
template <typename Value>
Response failure(const std::expected<Value, std::string>& rejected) {
  return Response::failure(rejected.error());
}

// Each operation string ends in ": ", so the error text follows it directly.
Response failure(std::string_view operation, const DiskError& error) {
  return Response::failure(std::string(operation) + error.text());
}

// Exit codes are 0 for fake_formatted, 1 for a normal disk and 3 for an unknown format. Only the
// unknown case asks for a warning, and only a normal disk is marked safe to fake format.
json check_result(const FormatStatus& status) {
  switch (status.kind) {
    case FormatStatus::Kind::fake_formatted:
      return {{"status", "fake_formatted: " + status.signature},
              {"exit_code", 0},
              {"is_fake_formatted", true},
              {"is_safe_to_fake_format", false},
              {"should_warn_before_fake_format", false}};
    case FormatStatus::Kind::normal_disk:
      return {{"status", "normal_disk: " + status.signature},
              {"exit_code", 1},
              {"is_fake_formatted", false},
              {"is_safe_to_fake_format", true},
              {"should_warn_before_fake_format", false}};
    // The break falls through to the unknown_format result, which also covers any value outside
    // the listed cases.
    case FormatStatus::Kind::unknown_format: break;
  }
  return {{"status", "unknown_format"},
          {"exit_code", 3},
          {"is_fake_formatted", false},
          {"is_safe_to_fake_format", false},
          {"should_warn_before_fake_format", true}};
}

Response run_fake_format(const json& params, const GuardSettings& guards) {
  const auto drive = accept_physical_drive(params, guards);
  if (!drive) return failure(drive);
  const auto written = fake_format(*drive);
  if (!written) return failure("Fake format failed: ", written.error());
  // bytes_processed is the count that fake_format returns on success.
  return Response::ok({{"bytes_processed", *written}});
}

Response run_check_format(const json& params, const GuardSettings& guards) {
  const auto drive = accept_physical_drive(params, guards);
  if (!drive) return failure(drive);
  const auto status = check_format(*drive);
  if (!status) return failure("Check format failed: ", status.error());
  return Response::ok(check_result(*status));
}

Response run_dismount(const json& params, const GuardSettings& guards) {
  const auto volume = accept_volume(params, guards);
  if (!volume) return failure(volume);
  if (auto dismounted = dismount_volume(*volume); !dismounted) return failure("Dismount failed: ", dismounted.error());
  return Response::ok();
}

Response run_eject(const json& params, const GuardSettings& guards) {
  const auto target = accept_eject_target(params, guards);
  if (!target) return failure(target);
  if (auto ejected = eject_volume(*target); !ejected) return failure("Eject failed: ", ejected.error());
  return Response::ok();
}

// No range or security check: the lookup only reads.
Response run_get_drive_number(const json& params, const GuardSettings&) {
  // The volume is passed both as read and as given, and both reach the lookup.
  const auto volume = read_volume(params);
  if (!volume) return failure(volume);
  const auto number = query_drive_number(volume->volume, volume->as_given);
  if (!number) return failure("Failed to get drive number: ", number.error());
  return Response::ok({{"drive_number", *number}});
}

Response run_refresh_partition_table(const json& params, const GuardSettings& guards) {
  const auto drive = accept_physical_drive(params, guards);
  if (!drive) return failure(drive);
  if (auto updated = update_partition_table(*drive); !updated) {
    return failure("Failed to update partition table: ", updated.error());
  }
  return Response::ok();
}

Response run_get_version(const json&, const GuardSettings&) { return Response::ok({{"version", kServiceVersion}}); }

Response run_ping(const json&, const GuardSettings&) { return Response::ok("pong"); }

// A plain function pointer keeps the table constexpr; every handler has the same signature, even
// when it ignores the guards.
struct Command {
  std::string_view name;
  Response (*run)(const json& params, const GuardSettings& guards);
};

// Adding a command means adding a row and raising the element count to match.
constexpr std::array<Command, 8> kCommands{{
    {"fake_format", run_fake_format},
    {"check_format", run_check_format},
    {"dismount", run_dismount},
    {"eject", run_eject},
    {"get_drive_number", run_get_drive_number},
    {"refresh_partition_table", run_refresh_partition_table},
    {"get_version", run_get_version},
    {"ping", run_ping},
}};

}  // namespace

// A linear scan with an exact, case-sensitive name comparison, where the first matching row wins.
Response handle_command(const Request& request, const GuardSettings& guards) {
  log_info(kCommandsTarget, "Handling command: " + request.command);
  for (const auto& command : kCommands) {
    if (command.name == request.command) return command.run(request.params, guards);
  }
  return Response::failure("Unknown command: " + request.command);
}

}  // namespace corvane::service
