// Renumbering 10,000 files of one folder: the rename executor (plan check,
// journal, two phases, fsync only at the journal's marks) against a bare
// rename(2) loop that gives the same files the same new names. Each
// iteration renames the folder back and forth, so both sides always start
// from the same names. The executor should stay within 2x of the loop.
//
// Rename by folder: a tree of two folders of 300-DPI-sized files (1 MiB
// each) copied under ranked names through the tool run, against a plain
// recursive copy of the same tree (what cp -r does); within 1.2x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/FolderRename.h"
#include "tools/RenameExecutor.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

std::string Name(const char* prefix, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06d.jpg", prefix, i);
  return name;
}

// A folder of `files` small files p000001.jpg ... under the temporary folder
// (or VELODOC_BENCH_DIR, to measure on another file system).
struct Folder {
  explicit Folder(int files = kFiles) {
    const char* where = std::getenv("VELODOC_BENCH_DIR");
    path = fs::path(where && *where ? where : fs::temp_directory_path().c_str()) /
           ("velodoc_rename_bench_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    for (int i = 1; i <= files; ++i) {
      const int fd = ::open((path / Name("p", i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        (void)::write(fd, "page", 4);
        ::close(fd);
      }
    }
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

std::vector<velodoc::RenamePair> Plan(const char* from, const char* to) {
  std::vector<velodoc::RenamePair> plan;
  for (int i = 1; i <= kFiles; ++i) plan.push_back({Name(from, i), Name(to, i)});
  return plan;
}

void BareRenameLoop(const fs::path& folder, const std::vector<velodoc::RenamePair>& plan) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  for (const auto& pair : plan) ::renameat(dir, pair.oldName.c_str(), dir, pair.newName.c_str());
  ::close(dir);
}

void BM_BareRenameLoop(benchmark::State& state) {
  Folder folder;
  const auto forth = Plan("p", "q"), back = Plan("q", "p");
  for (auto _ : state) {
    BareRenameLoop(folder.path, forth);
    BareRenameLoop(folder.path, back);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kFiles);
}

void BM_RenumberThroughExecutor(benchmark::State& state) {
  Folder folder;
  const auto forth = Plan("p", "q"), back = Plan("q", "p");
  for (auto _ : state) {
    if (!velodoc::ExecuteRenamePlan(folder.path, forth).Done() ||
        !velodoc::ExecuteRenamePlan(folder.path, back).Done()) {
      state.SkipWithError("a renaming failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kFiles);
}

// Two folders of 60 files of 1 MiB.
struct Tree {
  Tree() : root(folder.path / "tree") {
    const std::string bytes(1 << 20, 'x');
    for (const char* sub : {"卷一", "卷二"}) {
      fs::create_directories(root / sub);
      for (int i = 1; i <= 60; ++i) {
        const int fd = ::open((root / sub / Name("p", i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
          (void)::write(fd, bytes.data(), bytes.size());
          ::close(fd);
        }
      }
    }
  }
  Folder folder{0};  // the place of the tree and of the copies
  fs::path root;
};

struct NoSink : velodoc::IToolRunSink {
  void OnProgress(int, int) override {}
  void OnEnd(const std::string&, bool) override {}
};

void BM_CopyTree(benchmark::State& state) {
  Tree tree;
  const fs::path out = tree.folder.path / "copy";
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::copy(tree.root, out / "tree", fs::copy_options::recursive);
  }
}

void BM_FolderRename(benchmark::State& state) {
  Tree tree;
  const fs::path out = tree.folder.path / "renamed";
  velodoc::CToolRun run;
  NoSink sink;
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    velodoc::ToolRunRequest request;
    request.source = tree.root.string();
    request.destination = out.string();
    velodoc::StartFolderRename(run, request, velodoc::FolderRenameOptions{}, sink);
    run.Join();
    if (!run.FailedItems().empty()) state.SkipWithError("a copy failed");
  }
}

BENCHMARK(BM_CopyTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FolderRename)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareRenameLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenumberThroughExecutor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
