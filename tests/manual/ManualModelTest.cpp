// The manual model: steps of every type on generated pages, the history's
// bound, undo and redo, loading and saving.
#include <gtest/gtest.h>

#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"
#include "tests/manual/ManualTestSupport.h"

namespace velodoc::testing {
namespace {

// One generated page, written into a temporary folder and loaded into a model, so that a test
// starts with the original as its single history entry. The load is checked with EXPECT_TRUE
// because an ASSERT can't be used in a constructor; a failed load is therefore reported but
// doesn't stop the test.
struct LoadedPage {
  explicit LoadedPage(PageKind kind) : model(view, pages) {
    source = folder.Path() / "page.png";
    WritePage(source, MakeManualPage(kind));
    EXPECT_TRUE(model.LoadFile(source));
  }
  // A step by its type from the page settings, as the pages' apply makes it.
  void Step(int32_t type) {
    // Turn, box and pencil steps get fixed arguments, so two calls with the same type build the
    // same step. The other types depend on the page settings as they stand at the call.
    switch (type) {
      case kManualTurn: model.AddOperation(BuildTurn(90.0f, pages)); break;
      case kManualEraseInside:
      case kManualEraseOutside:
      case kManualCrop: model.AddOperation(BuildBoxOperation(type, 5, 5, 60, 50, pages)); break;
      case kManualPencil: model.AddOperation(BuildPencil({{10, 10}, {40, 30}, {70, 12}})); break;
      default: {
        auto op = BuildManualOperation(type, pages);
        // A type for which the builder returns nothing still reaches the model, as a bare
        // operation carrying just its code. This lets a test send any code through AddOperation.
        if (!op) {
          op = std::make_unique<ManualOperation>();
          op->type = type;
        }
        model.AddOperation(std::move(op));
      }
    }
  }
  // The saved file's depth and size.
  void ExpectSaved(const fs::path& target, int bits, int width, int height) {
    // A failing ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(model.SaveTo(target), kStatusSaved);
    CImageProcessor back;
    // The file is read back from the path the engine reports, not from target, so the check
    // follows the file that was written.
    const fs::path written = model.Engine()->OutputPath();
    ASSERT_TRUE(back.ReadWholeFile(written) && back.LoadImageFile(written, true)) << written;
    EXPECT_EQ(back.Planes().srcBitCount, bits);
    EXPECT_EQ(back.Planes().width, width);
    EXPECT_EQ(back.Planes().height, height);
  }
  // The order of these fields matters: the model is constructed from view and pages, so both must
  // be declared before it, which also means they are destroyed after it.
  TempFolder folder;
  RecordingView view;
  ManualPageSettings pages;
  CManualModel model;
  fs::path source;
};

// Every type on grey, colour and 1-bit pages, each undone and redone; the
// saved result keeps the page's depth.
class EveryTypeTest : public ::testing::TestWithParam<std::pair<PageKind, int>> {};

// Going back to row 0 before each step makes the new step replace the previous type's entry, so
// the history holds exactly two entries each time: the original at 0 and the step at 1. Undo must
// then show the original's snapshot and redo the step's own result, byte for byte.
TEST_P(EveryTypeTest, RunsUndoesRedoesAndSaves) {
  LoadedPage p(GetParam().first);
  for (int32_t type = 1; type < kManualTypeCount; ++type) {
    p.model.OnHistoryClick(0);  // each step starts from the original
    p.Step(type);
    const ManualHistory& h = p.model.History();
    ASSERT_EQ(h.Count(), 2) << type;
    ASSERT_EQ(h.current, 1);
    EXPECT_FALSE(p.model.DisplayCopy().Empty()) << type;
    EXPECT_EQ(h.entries[1]->snapshot.width, p.model.DisplayCopy().width);
    // Taken as a copy, because the undo and redo below change what DisplayCopy returns.
    const ImageBuffer after = p.model.DisplayCopy();
    p.model.Undo();
    EXPECT_EQ(p.model.DisplayCopy().pixels, h.entries[0]->snapshot.pixels) << type;
    p.model.Redo();
    EXPECT_EQ(p.model.DisplayCopy().pixels, after.pixels) << type;
  }
  // The last step is the pencil, which keeps the size.
  p.ExpectSaved(p.folder.Path() / "out.png", GetParam().second, 160, 120);
}

// Each pair is the kind of page to generate and the bit depth its saved file must have.
INSTANTIATE_TEST_SUITE_P(Pages, EveryTypeTest,
                         ::testing::Values(std::make_pair(PageKind::kGrey, 8),
                                           std::make_pair(PageKind::kColour, 24),
                                           std::make_pair(PageKind::kBilevel, 1)));

// The original and nine contrast steps fill the ten entries. The crop would be an eleventh, so the
// first contrast step goes: entry 2 moves down to 1, the crop lands at 9, and the original stays
// at 0.
TEST(ManualHistoryTest, TheTenthStepAfterNineDropsTheOldestAfterTheOriginal) {
  LoadedPage p(PageKind::kGrey);
  for (int i = 0; i < 9; ++i) p.Step(kManualContrast);
  p.model.History().entries[1]->name;  // the first contrast step
  // The address identifies the entry. Finding it at index 1 later shows that the same object moved
  // down and was not rebuilt.
  const ManualOperation* second = p.model.History().entries[2].get();
  p.Step(kManualCrop);
  const ManualHistory& h = p.model.History();
  ASSERT_EQ(h.Count(), 10);
  EXPECT_EQ(h.entries[0]->name, "原图");
  EXPECT_EQ(h.entries[1].get(), second);
  EXPECT_EQ(h.current, 9);
  EXPECT_EQ(p.view.rows.front(), "1. 原图");
  EXPECT_EQ(p.view.rows.back(), "10. 裁剪(当前项)");
}

// Five steps give entries 0 to 5. After the click on index 2 the crop becomes entry 3 and the old
// entries 3 to 5 are gone. Row texts count from 1, so index 2 is shown as "3.", and the current
// row carries the suffix.
TEST(ManualHistoryTest, AStepAfterGoingBackDropsTheRedoTail) {
  LoadedPage p(PageKind::kColour);
  for (int i = 0; i < 5; ++i) p.Step(kManualContrast);
  p.model.OnHistoryClick(2);
  EXPECT_EQ(p.view.rows[2], "3. 图像增强(当前项)");
  p.Step(kManualCrop);
  EXPECT_EQ(p.view.rows,
            (std::vector<std::string>{"1. 原图", "2. 图像增强", "3. 图像增强", "4. 裁剪(当前项)"}));
}

TEST(ManualHistoryTest, KeysAtTheEndsAndAClickOnNoRowKeepTheCurrentEntry) {
  LoadedPage p(PageKind::kGrey);
  p.Step(kManualCrop);
  struct Case {
    const char* what;
    void (*act)(CManualModel&);
    int32_t current;
  };
  // The cases share one page and run in order: the first three must leave entry 1 current, the
  // fourth moves to entry 0, and the fifth needs that position to test undo at the first row.
  const Case cases[] = {
      {"plus on the last row", [](CManualModel& m) { m.Redo(); }, 1},
      {"click on no row", [](CManualModel& m) { m.OnHistoryClick(-1); }, 1},
      {"click below the rows", [](CManualModel& m) { m.OnHistoryClick(7); }, 1},
      {"click on row 1", [](CManualModel& m) { m.OnHistoryClick(0); }, 0},
      {"minus on the first row", [](CManualModel& m) { m.Undo(); }, 0},
  };
  for (const Case& c : cases) {
    const size_t shown = p.view.pictures.size();
    c.act(p.model);
    EXPECT_EQ(p.model.History().current, c.current) << c.what;
    // Exactly one more picture reaches the view per action, even when the current entry stays
    // where it was.
    EXPECT_EQ(p.view.pictures.size(), shown + 1) << c.what << ": the entry is redrawn";
  }
  // After a click on no row the next step still keeps "原图".
  p.model.OnHistoryClick(-1);
  // Entry 0 is current here, so the contrast step replaces the crop and the count stays at 2.
  p.Step(kManualContrast);
  EXPECT_EQ(p.model.History().Count(), 2);
  EXPECT_EQ(p.model.History().entries[0]->name, "原图");
}

TEST(ManualHistoryTest, UnusedCodesShowTheStatusTextsAndChangeNothing) {
  LoadedPage p(PageKind::kColour);
  // Such a code runs through the normal start and finish messages while the pixels stay equal. The
  // statuses are cleared per code so that each comparison sees one step's texts.
  for (int32_t code : {13, 16, 17}) {
    const ImageBuffer before = p.model.DisplayCopy();
    p.view.statuses.clear();
    p.Step(code);
    EXPECT_EQ(p.view.statuses, (std::vector<std::string>{"操作开始...", "操作完成!"})) << code;
    EXPECT_EQ(p.model.DisplayCopy().pixels, before.pixels) << code;
  }
}

TEST(ManualHistoryTest, TurnsAndCropsFitTheViewOtherStepsKeepItsZoom) {
  LoadedPage p(PageKind::kGrey);
  // The first fit flag the view receives after the step is the one compared. A turn or a crop can
  // change the picture's dimensions, while contrast leaves them as they are.
  for (auto [type, fit] : {std::pair{kManualTurn, true}, {kManualCrop, true}, {kManualContrast, false}}) {
    p.view.fits.clear();
    p.Step(type);
    ASSERT_FALSE(p.view.fits.empty());
    EXPECT_EQ(p.view.fits.front(), fit) << type;
  }
}

TEST(ManualLoadTest, WithoutAFileAStepIsDroppedAndNothingIsSaved) {
  TempFolder folder;
  RecordingView view;
  ManualPageSettings pages;
  CManualModel model(view, pages);
  // With no page loaded there isn't even an original entry, so the count is 0 and not 1, and no
  // start message is shown.
  model.AddOperation(BuildManualOperation(kManualContrast, pages));
  EXPECT_EQ(model.History().Count(), 0);
  EXPECT_TRUE(view.statuses.empty());
  EXPECT_EQ(model.SaveTo(folder.Path() / "x.png"), "");
}

TEST(ManualLoadTest, AFileThatFailsToDecodeLeavesNoEngineHistoryOrPath) {
  LoadedPage p(PageKind::kColour);
  p.Step(kManualContrast);
  const fs::path bad = p.folder.Path() / "bad.png";
  // The bytes spell plain text, so the file exists and can be read but no decoder accepts it. Such
  // a load still gives up the earlier page: engine, display copy, path and history are all reset,
  // and later steps are dropped.
  WriteBytes(bad, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  EXPECT_FALSE(p.model.LoadFile(bad));
  EXPECT_EQ(p.model.Engine(), nullptr);
  EXPECT_TRUE(p.model.DisplayCopy().Empty());
  EXPECT_TRUE(p.model.CurrentPath().empty());
  EXPECT_EQ(p.model.History().Count(), 0);
  p.Step(kManualCrop);
  EXPECT_EQ(p.model.History().Count(), 0);
  EXPECT_EQ(p.model.SaveTo(p.folder.Path() / "out.png"), "");
  // A missing file changes nothing.
  LoadedPage q(PageKind::kGrey);
  // Unlike the undecodable file above, a path that doesn't exist is refused before the loaded page
  // is touched, so its engine and original entry remain.
  EXPECT_FALSE(q.model.LoadFile(q.folder.Path() / "missing.png"));
  EXPECT_NE(q.model.Engine(), nullptr);
  EXPECT_EQ(q.model.History().Count(), 1);
}

TEST(ManualSaveTest, StatusTexts) {
  LoadedPage p(PageKind::kGrey);
  EXPECT_EQ(p.model.SaveTo(p.folder.Path() / "a.png"), kStatusNothingToSave);
  p.Step(kManualContrast);
  // After the undo the history still holds the contrast step, yet there is nothing to save: the
  // current entry decides, not the number of entries.
  p.model.Undo();
  EXPECT_EQ(p.model.SaveTo(p.folder.Path() / "a.png"), kStatusNothingToSave);
  p.model.Redo();
  // A folder that does not exist takes nothing: never "保存成功" then.
  EXPECT_EQ(p.model.SaveTo(p.folder.Path() / "no" / "such" / "a.png"), kStatusSaveFailed);
  EXPECT_EQ(p.view.statuses.back(), kStatusSaveFailed);
  // The failed attempt leaves the step in place, so the same model can save to a valid folder
  // straight afterwards.
  EXPECT_EQ(p.model.SaveTo(p.folder.Path() / "a.png"), kStatusSaved);
}

TEST(ManualSaveTest, AMultiPageTiffIsNotWrittenAndSaysSo) {
  TempFolder folder;
  RecordingView view;
  ManualPageSettings pages;
  CManualModel model(view, pages);
  const fs::path source = folder / "doc.tif";
  TiffPageWriter writer;
  ASSERT_TRUE(writer.Open(source));
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(writer.AppendPage(MakeManualPage(PageKind::kGrey).View(), EncodeOptions{}));
  // The writer is closed before the load, so the model reads a finished file.
  ASSERT_TRUE(writer.Close());
  ASSERT_TRUE(model.LoadFile(source));
  model.AddOperation(BuildBoxOperation(kManualCrop, 0, 0, 50, 50, pages));
  const fs::path target = folder / "out.tif";
  EXPECT_EQ(model.SaveTo(target), kStatusSaveFailed);
  EXPECT_FALSE(fs::exists(target));
  // Both spellings of the extension are checked, so a file left under the other one would be
  // noticed too.
  EXPECT_FALSE(fs::exists(folder / "out.tiff"));
}

TEST(ManualSaveTest, AGreyPageSurvivesACropAndASaveLevelForLevel) {
  // The decoded page's levels (the loader's grey of the palette) at picture
  // row 0: the patch at column 0 and the one at column 10.
  LoadedPage p(PageKind::kGrey);
  const ImageBuffer& grey = p.model.Engine()->Planes().gray;
  // Rows are stored bottom-up here, so picture row 0 is Row(height - 1). The levels are copied out
  // before the crop changes the engine's planes.
  const uint8_t patch = grey.Row(grey.height - 1)[0];
  const uint8_t dark = grey.Row(grey.height - 1)[10];
  // Both are lowered by the colour formula (the reason for the mend).
  ASSERT_NE(static_cast<uint8_t>(GreyOf(patch, patch, patch)), patch);
  // The crop starts at the top left corner, so columns 0 and 10 of picture row 0 keep their
  // positions and can be compared directly.
  p.model.AddOperation(BuildBoxOperation(kManualCrop, 0, 0, 40, 30, p.pages));
  const ImageBuffer& shown = p.model.DisplayCopy();
  ASSERT_EQ(shown.width, 40);
  EXPECT_EQ(shown.Row(shown.height - 1)[0], patch);
  // The display copy has three bytes per pixel, so column 10 starts at byte 30; the grey plane
  // above and the 8-bit file below use one byte per pixel.
  EXPECT_EQ(shown.Row(shown.height - 1)[3 * 10], dark);
  ASSERT_EQ(p.model.SaveTo(p.folder.Path() / "crop.png"), kStatusSaved);
  // The file's own bytes.
  BmpImage back;
  ImageDecoder decoder;
  ASSERT_TRUE(decoder.Decode(ReadBytes(p.model.Engine()->OutputPath()), ImageFormat::kPng, back));
  ASSERT_EQ(back.BitCount(), 8);
  EXPECT_EQ(back.Row(back.Height() - 1)[0], patch);
  EXPECT_EQ(back.Row(back.Height() - 1)[10], dark);
}

TEST(ManualSaveTest, FixedPixelsUseTheTypedSize) {
  LoadedPage p(PageKind::kColour);
  // Size type 2 takes the typed width and height in place of the page's own 160 x 120, so the
  // saved picture is 200 x 150, 1.25 times larger each way. The settings are changed before the
  // step is built.
  p.pages.output.sizetype = 2;
  p.pages.output.widpixel = 200;
  p.pages.output.heipixel = 150;
  p.Step(kManualContrast);
  p.ExpectSaved(p.folder.Path() / "fixed.png", 24, 200, 150);
}

}  // namespace
}  // namespace velodoc::testing
