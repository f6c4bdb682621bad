#include "app/subcommands.h"

#include <vector>

#include "features/disks/disks_command.h"
#include "features/backup/verify_command.h"

namespace corvane::app {

namespace {

struct Subcommand {
  const char* name;
  SubcommandFunction run;
};

// The one table of subcommands: a row {"name", function} per subcommand.
const std::vector<Subcommand>& subcommandTable() {
  static const std::vector<Subcommand> table{
      {"disks", runDisksCommand},
      {"verify", runVerifyCommand},
  };
  return table;
}

}  // namespace

SubcommandFunction findSubcommand(const QString& name) {
  for (const auto& subcommand : subcommandTable()) {
    if (name == QLatin1String(subcommand.name)) {
      return subcommand.run;
    }
  }
  return nullptr;
}

}  // namespace corvane::app
