/*
 * Resolves and compares paths, and reads and writes whole files. Path comparisons fall back on
 * ResolvedPath, so dot parts and existing symbolic links are settled before names are compared.
 * Writing goes through ReplaceFileAtomically, which takes a fresh name from TempPathBeside, lets
 * the callback fill it and renames it over the target.
 */
#include "core/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace velodoc {

fs::path ResolvedPath(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) r = fs::absolute(p, ec).lexically_normal();
  return r;
}

bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Needs both files to exist; two hard links to one file then count as the same, which comparing
  // resolved names would miss.
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    bool eq = fs::equivalent(a, b, ec);
    if (!ec) return eq;
  }
  return ResolvedPath(a) == ResolvedPath(b);
}

bool PathInside(const fs::path& inner, const fs::path& outer) {
  fs::path in = ResolvedPath(inner), out = ResolvedPath(outer);
  auto i = in.begin();
  // Compares whole components, so /a/bc is not inside /a/b although its text begins with it.
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator
    if (i == in.end() || *i != *o) return false;
  }
  return true;
}

fs::path TempPathBeside(const fs::path& target) {
  // The process id keeps two processes apart, the counter two calls or threads of one process.
  static std::atomic<unsigned long> counter{0};
  fs::path name = target.filename();
  std::string tmp = "." + PathToUtf8(name) + ".tmp" + std::to_string(::getpid()) + "_" +
                    std::to_string(counter.fetch_add(1));
  return target.parent_path() / PathFromUtf8(tmp);
}

bool ReplaceFileAtomically(const fs::path& target, const std::function<bool(const fs::path&)>& write) {
  const fs::path tmp = TempPathBeside(target);
  std::error_code ec;
  bool ok = false;
  // An exception from the callback counts as a failure, so the temporary file is still removed
  // below.
  try {
    ok = write(tmp);
  } catch (...) {
    ok = false;
  }
  if (ok) {
    fs::rename(tmp, target, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(tmp, ec);
  return ok;
}

bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& out, uint64_t limit) {
  out.clear();
  out.shrink_to_fit();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, so the sign is tested before the cast would turn it into a huge
  // size.
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(size));
  if (size > 0) in.read(reinterpret_cast<char*>(out.data()), size);
  return in.gcount() == size;
}

bool WriteFileBytesAtomically(const fs::path& path, const void* data, size_t size) {
  return ReplaceFileAtomically(path, [&](const fs::path& tmp) {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Flushed before the state is tested, so that a write error still in the buffer stops the
    // rename.
    out.flush();
    return static_cast<bool>(out);
  });
}

fs::path GetExeFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

}  // namespace velodoc
