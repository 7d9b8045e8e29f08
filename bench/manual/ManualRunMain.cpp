// manual_run: loads one image as the manual window does, runs the steps
// given in order, printing what the window would show after each, and saves.
//
//   manual_run SRC [--set FIELD=VALUE]... STEP... [--save | --save-as PATH]
//
// Steps: op:N (type N built from the page settings), turn:DEG, box:N:L,T,R,B
// (N 14, 15 or 18; picture pixels, rows from the top, right and bottom
// exclusive), pencil:X,Y;X,Y... (y in stored-row order), click:I (a click on
// history row I, -1 for none), undo, redo.
//
// Output, per step: "step: STEP", a line "status: TEXT" per status text, a
// line "row: TEXT" per history row, "image: WxH bits D"; then the save's
// "status: TEXT". Exit 0; 1 when the source does not load or the save fails;
// 2 for a usage error.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/OptionReader.h"
#include "engine/ImageProcessor.h"
#include "manual/ManualModel.h"

namespace velodoc {
namespace {

class PrintingView : public IManualView {
 public:
  void ShowStatus(const std::string& text) override { std::printf("status: %s\n", text.c_str()); }
  void ShowPicture(const ImageBuffer&, bool) override {}
  void ShowHistoryRows(const std::vector<std::string>&) override {}
};

void Usage(FILE* out) {
  std::fprintf(
      out,
      "usage: manual_run SRC [--set FIELD=VALUE]... STEP... [--save | --save-as PATH]\n"
      "  steps: op:N  turn:DEG  box:N:L,T,R,B (N 14, 15, 18)  pencil:X,Y;X,Y...  click:I  undo  redo\n");
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool Whole(std::string_view text, long low, long high, int32_t& value) {
  long parsed = 0;
  if (!cli::ParseWhole(text, low, high, parsed)) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

// The step a word names, or null when it names none.
struct Step {
  enum Kind { kRecord, kClick, kUndo, kRedo } kind = kRecord;
  std::string word;
  std::unique_ptr<ManualOperation> op;
  int32_t row = 0;
};

bool ParseStep(std::string_view word, const ManualPageSettings& pages, Step& step, std::string& why) {
  step.word = word;
  if (word == "undo" || word == "redo") {
    step.kind = word == "undo" ? Step::kUndo : Step::kRedo;
    return true;
  }
  const size_t colon = word.find(':');
  const std::string_view head = word.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : word.substr(colon + 1);
  if (head == "op") {
    int32_t type = 0;
    if (!Whole(rest, 0, kManualTypeCount - 1, type)) return why = "not a type from 0 to 19", false;
    step.op = BuildManualOperation(type, pages);
    if (!step.op) {
      // The types without a page of their own: a bare record.
      step.op = std::make_unique<ManualOperation>();
      step.op->type = type;
      step.op->name = ManualOperationName(type);
    }
    return true;
  }
  if (head == "turn") {
    double angle = 0;
    if (!cli::ParseReal(rest, angle)) return why = "not an angle", false;
    step.op = BuildTurn(static_cast<float>(angle), pages);
    return true;
  }
  if (head == "box") {
    const std::vector<std::string_view> parts = Split(rest, ':');
    int32_t type = 0;
    if (parts.size() != 2 || !Whole(parts[0], 14, 18, type) || (type != 14 && type != 15 && type != 18))
      return why = "not box:14|15|18:L,T,R,B", false;
    const std::vector<std::string_view> sides = Split(parts[1], ',');
    int32_t v[4] = {};
    if (sides.size() != 4) return why = "not four sides L,T,R,B", false;
    for (int i = 0; i < 4; ++i)
      if (!Whole(sides[static_cast<size_t>(i)], -kMaxImageSide, kMaxImageSide, v[i]))
        return why = "not a side in pixels", false;
    step.op = BuildBoxOperation(type, v[0], v[1], v[2], v[3], pages);
    return true;
  }
  if (head == "pencil") {
    std::vector<ManualPoint> points;
    for (std::string_view point : Split(rest, ';')) {
      const std::vector<std::string_view> xy = Split(point, ',');
      ManualPoint p;
      if (xy.size() != 2 || !Whole(xy[0], -kMaxImageSide, kMaxImageSide, p.x) ||
          !Whole(xy[1], -kMaxImageSide, kMaxImageSide, p.y))
        return why = "not points X,Y;X,Y...", false;
      points.push_back(p);
    }
    step.op = BuildPencil(std::move(points));
    return true;
  }
  if (head == "click") {
    step.kind = Step::kClick;
    if (!Whole(rest, -1, 1000, step.row)) return why = "not a row from -1", false;
    return true;
  }
  why = "not a step";
  return false;
}

void PrintState(CManualModel& model) {
  for (const std::string& row : model.HistoryRows()) std::printf("row: %s\n", row.c_str());
  const ImageBuffer& shown = model.DisplayCopy();
  CImageProcessor* e = model.Engine();
  std::printf("image: %dx%d bits %d\n", shown.width, shown.height, e ? e->OutputBits() : 0);
}

int Run(int argc, char** argv) {
  ManualPageSettings& pages = TheManualPageSettings();
  cli::OptionReader args("manual_run");
  bool save = false;
  std::string saveAs;
  args.Value("--set", [&pages](std::string_view value, std::string& why) {
    const size_t eq = value.find('=');
    if (eq == std::string_view::npos) return why = "not FIELD=VALUE", false;
    if (SetManualPageField(pages, value.substr(0, eq), value.substr(eq + 1))) return true;
    why = "unknown field or value not of its kind";
    return false;
  });
  args.Flag("--save", save);
  args.Value("--save-as", saveAs);
  switch (args.Parse(argc, argv)) {
    case cli::Parsed::Help: Usage(stdout); return 0;
    case cli::Parsed::Error: Usage(stderr); return 2;
    case cli::Parsed::Ok: break;
  }
  const std::vector<std::string>& words = args.Positional();
  if (words.empty()) {
    args.Fail("SRC", "missing");
    Usage(stderr);
    return 2;
  }
  if (save && !saveAs.empty()) {
    args.Fail("--save-as", "not with --save");
    Usage(stderr);
    return 2;
  }
  // Every step is read before anything runs.
  std::vector<Step> steps(words.size() - 1);
  for (size_t i = 1; i < words.size(); ++i) {
    std::string why;
    if (!ParseStep(words[i], pages, steps[i - 1], why)) {
      args.Fail(words[i], why);
      Usage(stderr);
      return 2;
    }
  }

  PrintingView view;
  CManualModel model(view, pages);
  if (!model.LoadFile(words[0])) {
    std::printf("status: cannot load %s\n", words[0].c_str());
    return 1;
  }
  PrintState(model);
  for (Step& step : steps) {
    std::printf("step: %s\n", step.word.c_str());
    switch (step.kind) {
      case Step::kRecord: model.AddOperation(std::move(step.op)); break;
      case Step::kClick: model.OnHistoryClick(step.row); break;
      case Step::kUndo: model.Undo(); break;
      case Step::kRedo: model.Redo(); break;
    }
    PrintState(model);
  }
  if (!save && saveAs.empty()) return 0;
  const std::string status = save ? model.Save() : model.SaveTo(saveAs);
  return status == kStatusSaveFailed ? 1 : 0;
}

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  return velodoc::Run(argc, argv);
}
