#include "analysis/PageReport.h"

#include "analysis/BlankPageDetector.h"
#include "analysis/ComponentUsers.h"
#include "analysis/SkewDetector.h"
#include "analysis/TextDirectionAnalyzer.h"
#include "analysis/WhiteBorders.h"
#include "core/NumberFormat.h"
#include "core/ProcessSettings.h"

namespace velodoc {

PageReport MeasurePageReport(const ImageBuffer& grey, const ImageBuffer* colour) {
  PageReport report;
  if (grey.bitCount != 8 || grey.Empty()) return report;
  const int dpi = grey.xDpi > 0 ? grey.xDpi : kDefaultDpi;
  const ProcessSettings settings = DefaultProcessSettings();

  ProcessSettings::Rmblankpage byThreshold = settings.rmblankpage;
  byThreshold.type = 1;
  ProcessSettings::Rmblankpage byText = settings.rmblankpage;
  byText.type = 2;
  CBlankPageDetector detector;
  const PageView page = ReaderViewOf(grey);
  const bool blankThreshold = RunBlankPageStep(detector, page, byThreshold, false);
  const bool blankText = RunBlankPageStep(detector, page, byText, false);

  // The type size of the cut-white-borders step's text chain (threshold 160),
  // measured without changing the page.
  ComponentAnalysis<ComponentRecordA> text;
  text.components.KeepPointsUpTo(0);
  RunTextComponentChain(text, grey.Data(), grey.Stride(), grey.width, grey.height,
                        TextComponentFinderParams(dpi, 160));

  report.emplace_back("blank_threshold", blankThreshold ? "1" : "0");
  report.emplace_back("blank_text", blankText ? "1" : "0");
  report.emplace_back("type_size", FormatFloat2(text.dominantSizeMm));

  const SkewResult skew = MeasurePageSkew(grey, colour, settings.correct, "");
  report.emplace_back("skew", FormatFloat2(skew.angle));
  report.emplace_back("skew_method", FormatInt(skew.method));

  // The content the white-border cut finds with the default settings, on the
  // page it cuts (the colour page of a colour source), as a half-open
  // rectangle from the top of the displayed page.
  const bool inColour = colour && colour->bitCount == 24 && colour->width == grey.width &&
                        colour->height == grey.height && !colour->Empty();
  const ContentEdges edges =
      FindContentEdges(inColour ? colour->Data() : grey.Data(), grey.width, grey.height, inColour ? 24 : 8,
                       ContentSearchFrom(settings.cutwhite));
  report.emplace_back("content_box",
                      edges.Found()
                          ? FormatInt(edges.left) + "," + FormatInt(grey.height - 1 - edges.last) + "," +
                                FormatInt(edges.right + 1) + "," + FormatInt(grey.height - edges.first)
                          : std::string("-"));

  // The upright turn: a colour source is worked on in colour (its grey plane
  // is scored, its colour plane gives the automatic threshold).
  const PageView pageInColour = ReaderViewOf(grey, settings.filesave.retaincolor ? colour : nullptr);
  const TextDirectionDecision turn = DecideTextDirection(pageInColour, settings.rotatetextdirect);
  report.emplace_back("text_turn", FormatInt(ClockwiseDegrees(turn.angle)));
  std::string scores;
  for (int32_t s : turn.scores) scores += (scores.empty() ? "" : ",") + FormatInt(s);
  report.emplace_back("text_scores", scores);
  return report;
}

std::string FormatPageReportLine(const std::string& path, const PageReport& report) {
  std::string line = path;
  for (const auto& [name, value] : report) {
    line += '\t';
    line += name;
    line += '=';
    line += value;
  }
  return line;
}

}  // namespace velodoc
