// getAllMissing against `find DEST -type f -printf '%f %s\n'` over the same warm tree, in one run.
//
//   backup_bench [--tree=DIR] [google benchmark flags]
//
// The tree (a destination of 200,000 empty files in 2,000 folders and a card of 2,000 files whose copies
// lie in it) is generated once into DIR (default: $TMPDIR/corvane-bench-tree) and reused afterwards.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/async.h"
#include "features/backup/backup.h"

namespace {

namespace fs = std::filesystem;
using corvane::app::CheckResult;

// 2,000 folders of 100 files give the 200,000 destination files; each card holds 2,000 files, one
// per folder.
constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 100;
constexpr int kCardFiles = 2000;

fs::path treeRoot;

// The zero-padded fields give each folder and position its own name; for example, folder 105, file
// 5 becomes "C0105005.MP4".
std::string fileName(int folder, int file) {
  char name[32];
  std::snprintf(name, sizeof name, "C%04d%03d.MP4", folder, file);
  return name;
}

// Opening the stream creates or truncates the file, and resize_file extends it without writing
// data; size 0 leaves it empty.
void sparseFile(const fs::path& path, std::uintmax_t size) {
  std::ofstream{path};
  if (size > 0) fs::resize_file(path, size);
}

// Card file i lies in destination folder i, at position i % 100, with a size of its own.
void generateTree() {
  // The marker is written only after every file exists, so an interrupted generation has no marker
  // and is wiped and rebuilt on the next run.
  const fs::path marker = treeRoot / "complete";
  if (fs::exists(marker)) return;
  fs::remove_all(treeRoot);
  std::fprintf(stderr, "Generating the tree in %s ...\n", treeRoot.c_str());
  for (int folder = 0; folder < kFolders; ++folder) {
    char folderName[32];
    std::snprintf(folderName, sizeof folderName, "D%04d", folder);
    const fs::path destinationFolder = treeRoot / "dest" / folderName;
    fs::create_directories(destinationFolder);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      // With both counts at 2,000, every folder holds one card copy; for example, folder 105 gets
      // file 5 with 1,105 bytes, and its other 99 files are empty.
      const bool onCard = folder < kCardFiles && file == folder % kFilesPerFolder;
      sparseFile(destinationFolder / fileName(folder, file), onCard ? 1000 + folder : 0);
    }
  }
  for (const char* card : {"card-all-present", "card-one-missing"}) {
    fs::create_directories(treeRoot / card / "DCIM");
    for (int i = 0; i < kCardFiles; ++i) {
      // Card file i has the same name and size as its copy in folder i; for example, i = 105 gives
      // "C0105005.MP4" at 1,105 bytes.
      sparseFile(treeRoot / card / "DCIM" / fileName(i, i % kFilesPerFolder), 1000 + i);
    }
  }
  // A file with no copy in the destination, so this card holds 2,001 files and one is missing.
  sparseFile(treeRoot / "card-one-missing" / "DCIM" / "NOT_COPIED.MP4", 77);
  std::ofstream{marker};
}

QString qPath(const fs::path& path) { return QString::fromStdString(path.string()); }

void BM_Find(benchmark::State& state) {
  // Output goes to /dev/null, so only the walk and the printing are timed; a nonzero exit marks
  // the run as failed.
  const std::string command = "find '" + (treeRoot / "dest").string() + "' -type f -printf '%f %s\\n' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
}

void BM_GetAllMissing(benchmark::State& state, const char* card, bool expectMissing) {
  const QStringList destinations{qPath(treeRoot / "dest")};
  for (auto _ : state) {
    const CheckResult result =
        corvane::app::waitForTask(corvane::app::getAllMissing(destinations, qPath(treeRoot / card), {}));
    // Checks the answer on every iteration: 2,000 files with none missing, or 2,001 with some
    // missing.
    if (result.hasMissingFiles() != expectMissing || result.totalFiles != kCardFiles + (expectMissing ? 1 : 0)) {
      state.SkipWithError("wrong answer");
    }
  }
}

// Keeps the real time of every iteration of every repetition, for the mean ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // The first run of a name creates a zeroed pair; later repetitions add to it.
        auto& [seconds, iterations] = totals_[run.benchmark_name()];
        seconds += run.real_accumulated_time;
        iterations += static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double meanSeconds(const std::string& name) const {
    const auto found = totals_.find(name);
    // Mean seconds per iteration over all repetitions; for example, 3 s over 60 iterations gives
    // 0.05. A name that never ran gives 0.
    return found == totals_.end() ? 0 : found->second.first / found->second.second;
  }

 private:
  std::map<std::string, std::pair<double, double>> totals_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  treeRoot = fs::temp_directory_path() / "corvane-bench-tree";
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    // "--tree=" is 7 characters, so the rest is the folder. The flag is kept out of the arguments
    // passed to benchmark::Initialize.
    if (argument.starts_with("--tree=")) {
      treeRoot = argument.substr(7);
    } else {
      arguments.push_back(argv[i]);
    }
  }
  generateTree();

  benchmark::RegisterBenchmark("find_printf", BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("getAllMissing/all_present", BM_GetAllMissing, "card-all-present", false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("getAllMissing/one_missing", BM_GetAllMissing, "card-one-missing", true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  int count = static_cast<int>(arguments.size());
  // Initialize reads its own flags from this list of the arguments that remain.
  benchmark::Initialize(&count, arguments.data());
  // Warm the tree before anything is measured.
  std::system(("find '" + (treeRoot / "dest").string() + "' -type f -printf '%f %s\\n' > /dev/null").c_str());
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // UseRealTime adds "/real_time" to each reported name, so the lookup needs that suffix.
  const auto mean = [&](const char* name) { return reporter.meanSeconds(name + std::string("/real_time")); };
  const double find = mean("find_printf");
  // Without a find time, because it was filtered out or did not run, no ratio is printed, which
  // also avoids dividing by zero.
  if (find > 0) {
    std::printf("ratio getAllMissing/all_present : find = %.3f (target <= 0.8)\n", mean("getAllMissing/all_present") / find);
    std::printf("ratio getAllMissing/one_missing : find = %.3f (target <= 1.0)\n", mean("getAllMissing/one_missing") / find);
  }
  // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. RUSAGE_CHILDREN reports the
  // largest waited-for child, which is the shells and find processes started by std::system.
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  std::printf("peak memory (max RSS): benchmark process %ld MiB, find %ld MiB\n", self.ru_maxrss / 1024,
              children.ru_maxrss / 1024);
  return 0;
}
