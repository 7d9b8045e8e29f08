/*
 * Checks the rules that turn a page number, its settings and a drawn box, stroke or form into a
 * tool, an operation or stored settings. Each test builds its own ManualPageSettings, so no state
 * passes between tests and no window is needed. The fixed-output tests go through the form both
 * ways: OutputForm fills it from the settings, the test edits it as a user would, and SaveOutput
 * writes it back.
 */
#include <gtest/gtest.h>

#include "manual/ManualToolPages.h"

namespace velodoc {
namespace {

using manual::ViewTool;

TEST(ToolPageRules, ThePageAndTheEraseToolChooseTheDragAndTheCursor) {
  struct Case {
    int page;
    int32_t tool;
    ViewTool drag;
    ToolCursor cursor;
  };
  // The rows for pages 14, 4 and 10 set tools that would erase on page 9, which shows that the
  // erase tool counts for nothing there.
  const Case cases[] = {
      {9, 0, ViewTool::kPickColour, ToolCursor::kPick},    {9, 1, ViewTool::kEraseInside, ToolCursor::kCross},
      {9, 2, ViewTool::kEraseOutside, ToolCursor::kCross}, {9, 3, ViewTool::kPan, ToolCursor::kEraser},
      {9, 4, ViewTool::kPan, ToolCursor::kEraser},         {11, 0, ViewTool::kCrop, ToolCursor::kCross},
      {14, 1, ViewTool::kPencil, ToolCursor::kSystem},     {4, 1, ViewTool::kPan, ToolCursor::kSystem},
      {10, 2, ViewTool::kPan, ToolCursor::kSystem},
  };
  for (const Case& c : cases) {
    ManualPageSettings s;
    s.erase.tool = c.tool;
    EXPECT_EQ(DragToolOf(c.page, s), c.drag) << c.page << "/" << c.tool;
    EXPECT_EQ(ToolCursorOf(c.page, s), c.cursor) << c.page << "/" << c.tool;
  }
}

TEST(ToolPageRules, BoxesBecomeErasesAndCrops) {
  struct Case {
    ViewTool tool;
    int32_t type;
    int32_t filltype;
  };
  // The settings are the same for the three tools. The fill type 1 reaches only the inside erase,
  // the outside erase keeps just the colour, and the crop carries neither.
  for (const Case c :
       {Case{ViewTool::kEraseInside, kManualEraseInside, 1},
        Case{ViewTool::kEraseOutside, kManualEraseOutside, 0}, Case{ViewTool::kCrop, kManualCrop, 0}}) {
    ManualPageSettings s;
    s.erase.filltype = 1;
    s.erase.fillcolor = 0x0000FF;
    const auto op = BoxStep(c.tool, {3, 4, 30, 40}, s);
    // BoxStep gives null for a tool that makes no box, so this must stop the test before op is
    // read.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->type, c.type);
    EXPECT_EQ(op->box.filltype, c.filltype);
    EXPECT_EQ(op->box.fillcolor, c.type == kManualCrop ? 0u : 0x0000FFu);
    EXPECT_EQ((std::array{op->box.left, op->box.top, op->box.right, op->box.bottom}),
              (std::array{3, 4, 30, 40}));
  }
  EXPECT_EQ(BoxStep(ViewTool::kPan, {0, 0, 5, 5}, ManualPageSettings{}), nullptr);
  const auto stroke = StrokeStep({{1, 2}, {40, 2}});
  ASSERT_EQ(stroke->points.size(), 2u);
  EXPECT_EQ(stroke->type, kManualPencil);
  EXPECT_EQ(stroke->points[1].x, 40);
}

TEST(ToolPageRules, TheFixedOutputKeepsAnEmptySideAndHoldsTheOthersWithinTheCanvasRange) {
  using namespace output;
  struct Case {
    const char* width;
    const char* height;
    int32_t storedWidth, storedHeight;
  };
  // Fresh settings hold 2480 x 3508, which an empty text leaves alone. "0", "-5" and "abc" all end
  // at the lower bound 1, and "40000" is cut to 32768.
  for (const Case c : {Case{"", "", 2480, 3508}, Case{"0", "40000", 1, 32768}, Case{"abc", "-5", 1, 1},
                       Case{"1000", "", 1000, 3508}}) {
    ManualPageSettings s;
    PageForm form = OutputForm(s);
    form.texts[kWidth] = c.width;
    form.texts[kHeight] = c.height;
    SaveOutput(form, s);
    EXPECT_EQ(s.output.widpixel, c.storedWidth) << c.width;
    EXPECT_EQ(s.output.heipixel, c.storedHeight) << c.height;
  }
}

TEST(ToolPageRules, TheFixedOutputModeIsTheLastCheckedRadioOrTheStoredOne) {
  using namespace output;
  ManualPageSettings s;
  s.output.sizetype = 2;
  PageForm form = OutputForm(s);
  // With no radio checked the stored type 2 has to survive, while the same save still takes the
  // quality 40 from the form.
  for (int id : kModes) form.values[id] = 0;
  form.values[kJpegQuality] = 40;
  SaveOutput(form, s);
  EXPECT_EQ(s.output.sizetype, 2);
  EXPECT_EQ(s.filesave.jpgquality, 40);
  form.values[kModes[0]] = 1;
  SaveOutput(form, s);
  EXPECT_EQ(s.output.sizetype, 0);
  EXPECT_FALSE(OutputControlsEnabled(0).pixels);
  EXPECT_TRUE(OutputControlsEnabled(2).pixels);
  EXPECT_FALSE(OutputControlsEnabled(2).paper);
  EXPECT_TRUE(OutputControlsEnabled(1).paper);
}

TEST(ToolPageRules, DefaultsGiveAWhiteEraseAndAPencilOfTheEraseColour) {
  ManualPageSettings s;
  s.erase.fillcolor = 0x0000FF;  // red
  s.erase.tool = 0;
  s.pencil.size = 9;
  s.filesave.jpgquality = 50;
  s.output.widpixel = 7;
  // The pencil gets the erase colour as it was passed in, 0x0000FF, although the result's own
  // erase colour is white. Taking it after the reset would give a white pencil.
  const ManualPageSettings d = ManualPageDefaults(s);
  EXPECT_EQ(d.pencil.color, 0x0000FFu);
  EXPECT_EQ(d.pencil.size, 2);
  EXPECT_EQ(d.erase.fillcolor, 0xFFFFFFu);
  EXPECT_EQ(d.erase.tool, 1);
  EXPECT_EQ(d.output.widpixel, 2480);
  EXPECT_EQ(d.filesave.jpgquality, 50);  // not reset by the output page
}

}  // namespace
}  // namespace velodoc
