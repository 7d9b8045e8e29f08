/*
 * Passes a page through unchanged: one file's bytes are read into memory, judged by extension and
 * signature, and written out under the output name. The engine keeps this state between calls, so
 * their order matters. ReadWholeFile fills the buffer, LoadImageFile judges it, RunOperations only
 * notes the target path, and WriteResults does the writing. Inspection and blank-page calls do
 * nothing, and the measurements come back default-built.
 */
#include "app/StandInEngine.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/FileFinder.h"
#include "app/OutputPaths.h"
#include "core/Files.h"

namespace velodoc {

namespace {

// The extension picks the signature and is compared in lower case, so "a.JPG" is tested as jpg. An
// extension outside the list is refused whatever the bytes are.
bool LooksLikeAPage(const std::string& name, const std::vector<uint8_t>& b) {
  std::string ext = FileExtensionOf(GetFileNameFromPath(name));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto starts = [&b](std::initializer_list<uint8_t> sig) {
    // Demands at least one byte beyond the signature: a bmp holding just the two bytes 'B', 'M'
    // fails. This also keeps b[i++] inside the buffer and b.size() - 2 in the JPEG test from
    // wrapping, because && stops first.
    if (b.size() <= sig.size()) return false;
    size_t i = 0;
    for (uint8_t s : sig)
      if (b[i++] != s) return false;
    return true;
  };
  // A JPEG must also end in FF D9, so a file cut short is refused.
  if (ext == "jpg" || ext == "jpeg")
    return starts({0xFF, 0xD8}) && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
  if (ext == "png") return starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  if (ext == "tif" || ext == "tiff") return starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'});
  if (ext == "bmp") return starts({'B', 'M'});
  return false;
}

class CopyPageEngine : public IPageEngine {
 public:
  void SetMode(int32_t mode) override { m_mode = mode; }
  int32_t Mode() const override { return m_mode; }
  void SetSourcePath(const std::string& path) override { m_source = path; }
  const std::string& SourcePath() const override { return m_source; }
  void SetUserOrder(bool) override {}
  bool ReadWholeFile(const std::string& path) override {
    return ReadFileBytes(PathFromUtf8(path), m_bytes, uint64_t{1} << 31);
  }
  // The path serves only for its extension; the bytes judged are those of the last ReadWholeFile.
  bool LoadImageFile(const std::string& path, bool) override { return LooksLikeAPage(path, m_bytes); }
  bool RunOrderedOperations(const std::string& path, const std::string& outDir, const std::string& outName,
                            int job, bool firstLoad) override {
    if (!LoadImageFile(path, firstLoad)) return false;
    RunOperations(path, outDir, outName, job);
    return true;
  }
  void RunOperations(const std::string&, const std::string& outDir, const std::string& outName,
                     int) override {
    m_outPath = outDir + "/" + outName;
  }
  void InspectImage(const std::string&, const std::string&, int) override {}
  void MakeLevelledCopy(float, float) override {}
  void WriteResults() override {
    if (m_outPath.empty()) return;
    std::error_code ec;
    // Makes one level only, the immediate parent. The error code keeps a failure from throwing,
    // and the write is tried regardless.
    fs::create_directory(PathFromUtf8(m_outPath).parent_path(), ec);
    WriteFileBytesAtomically(PathFromUtf8(m_outPath), m_bytes.data(), m_bytes.size());
  }
  void DeleteBlankPageOutput() override {}
  bool FoundBlankPage() const override { return false; }
  InspectionMeasurements Measurements() const override { return {}; }

 private:
  int32_t m_mode = 0;
  std::string m_source;
  std::string m_outPath;
  std::vector<uint8_t> m_bytes;
};

class CopyEngineFactory : public IPageEngineFactory {
 public:
  std::unique_ptr<IPageEngine> CreateEngine(const BatchRunSetup&) override {
    return std::make_unique<CopyPageEngine>();
  }
};

}  // namespace

std::unique_ptr<IPageEngineFactory> MakeStandInEngineFactory() {
  return std::make_unique<CopyEngineFactory>();
}

}  // namespace velodoc
