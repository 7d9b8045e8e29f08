// tool_run seal: the archive seal tool.
#include <charconv>

#include "ToolRunCommands.h"
#include "core/ProcessSettings.h"
#include "tools/SealTool.h"

namespace velodoc::toolrun {

namespace {

// RRGGBB as a colour (0x00BBGGRR).
bool ReadColour(std::string_view text, ColorRef& colour, std::string& why) {
  unsigned rgb = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
  // Both checks are needed: "FF00" parses completely but is too short, while "12345G" has six
  // characters but parsing stops at the G. `colour` is left as it was on a refusal.
  if (text.size() != 6 || ec != std::errc() || end != text.data() + text.size()) {
    why = "not a colour RRGGBB";
    return false;
  }
  // For "FF8000" the arguments are 0xFF, 0xFF80 and 0xFF8000. The higher bits are not masked off
  // here, so the result, 0x000080FF, relies on MakeColorRef keeping just the low byte of each.
  colour = MakeColorRef(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8), static_cast<int>(rgb));
  return true;
}

// Accepts the full int32_t range, negative values included, so no limit on millimetres or pixels
// is applied at this point. The lower bound is written as a subtraction because 2147483648 doesn't
// fit a 32-bit long.
void IntOption(cli::OptionReader& reader, const char* name, int32_t& member) {
  reader.Whole(name, -2147483647L - 1, 2147483647L, member);
}

}  // namespace

int RunSeal(int argc, char** argv) {
  const SubCommand& command = CommandNamed("seal");
  cli::OptionReader reader(argv[0]);
  SealRunOptions options;
  // A reference into `options`, so what the parser stores through `s` is what StartSealRun
  // receives.
  SealSettings& s = options.seal;
  reader.Value("--format", [&](std::string_view value, std::string& why) {
    if (value == "1" || value == "2") {
      options.nFormat = value == "1" ? kSealTwoColumns : kSealOneColumn;
      return true;
    }
    why = "not 1 or 2";
    return false;
  });
  reader.Whole("--size-mode", 0, 1, s.nSizeMode);
  // The reader fills doubles while the settings hold floats. Starting from the settings' own
  // values keeps the defaults when an option is absent, as both are written back after parsing.
  double widthPercent = s.fWidthPercent, heightPercent = s.fHeightPercent;
  reader.Real("--width-percent", widthPercent);
  reader.Real("--height-percent", heightPercent);
  IntOption(reader, "--width-mm", s.nFixedWidth);
  IntOption(reader, "--height-mm", s.nFixedHeight);
  reader.Whole("--from-left", 0, 1, s.nFromLeft);
  IntOption(reader, "--left-mm", s.nLeftMargin);
  IntOption(reader, "--right-mm", s.nRightMargin);
  IntOption(reader, "--top-mm", s.nTopMargin);
  IntOption(reader, "--line-width", s.nLineWidth);
  int lineWidthOn = 0;
  reader.Whole("--line-width-on", 0, 1, lineWidthOn);
  reader.Value("--font-sizes", [&](std::string_view value, std::string& why) {
    const size_t comma = value.find(',');
    long title = 0, number = 0;
    // The comma test comes first, because the substr calls rely on a valid position. "60,40" gives
    // title 60 and number 40.
    if (comma == std::string_view::npos ||
        !cli::ParseWhole(value.substr(0, comma), -2147483647L, 2147483647L, title) ||
        !cli::ParseWhole(value.substr(comma + 1), -2147483647L, 2147483647L, number)) {
      why = "not TITLE,NUMBER";
      return false;
    }
    // Set after both numbers have parsed, so a refused value changes none of the three font
    // members.
    s.bFontSizeOn = true;
    s.nTitleFontSize = static_cast<int32_t>(title);
    s.nNumberFontSize = static_cast<int32_t>(number);
    return true;
  });
  reader.Value("--line-colour", [&](std::string_view value, std::string& why) {
    return ReadColour(value, s.crLineColor, why);
  });
  reader.Value("--text-colour", [&](std::string_view value, std::string& why) {
    return ReadColour(value, s.crTextColor, why);
  });
  CommonArguments common;
  if (const int status = ReadArguments(reader, command, argc, argv, common); status >= 0) return status;
  // These three are copied after ReadArguments, because the locals hold the command line's values
  // from then on.
  s.bLineWidthOn = lineWidthOn == 1;
  s.fWidthPercent = static_cast<float>(widthPercent);
  s.fHeightPercent = static_cast<float>(heightPercent);
  options.settings = TheProcessSettings();

  // Checked once both folders are known and before the run object exists; a refusal ends with
  // status 1, not as a usage error.
  if (const std::string refusal = SealStartRefusal(common.source, common.destination); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return kExitFailed;
  }
  const ToolRunRequest request = RequestOf(common);
  CToolRun run;
  // The sink refers to `run` for the elapsed time, so `run` is declared first and destroyed last.
  // The closing text appears once `done` reaches `total`.
  ConsoleSink sink([&run](int done, int total) {
    return done < total ? ToolProgressText(done, total) : ToolDoneTextLong(done, run.ElapsedSeconds());
  });
  return FinishRun(run, sink, StartSealRun(run, request, options, sink), nullptr);
}

}  // namespace velodoc::toolrun
