#pragma once
// The option pages' values of the manual window: one record for the whole
// process, shared by every manual window, never stored, starting from its
// start values at every program start. Each page reads, clamps and stores its
// fields here; the builders below turn the record into the step a page's
// apply makes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ManualOperation.h"

namespace velodoc {

struct ManualPageSettings {
  struct Rmbkcolor {  // 6
    int32_t bright = 40, contrast = 50, curve = 50;
    int32_t strenstyle = 0;
    uint8_t keepcontentcolor = 1;
    int32_t rmcolortype = 0;  // not reset
    int32_t colordelta = 25;
    float colorsatuation = 0.15f;
    float radiation = 0.5f;  // default 3.0
    int32_t illstration = 0, illstrationbright = 0, illstrationcontrast = 0;
  } rmbkcolor;
  struct Rmblackboard {  // 7
    float radiation = 0.5f;
    float detectwidth = 2.0f;
    int32_t threshold = 128;
    uint8_t includecolorpixel = 0;
    int32_t fillcolor = 0;
  } rmblackboard;
  struct Rmblackborder {  // 9
    int32_t threshold = 160;
    float radiation = 0.5f;
    int32_t fillcolor = 0, type = 0, region = 0;
    int32_t left = 10, top = 10, right = 10, bottom = 10;
    int32_t ignorelefttop = 0, ignorerighttop = 0, ignoreleftbottom = 0, ignorerightbottom = 0;
    uint8_t ignoreseal = 0, senseimprove = 0;
  } rmblackborder;
  struct Rmstains {  // 8
    int32_t threshold = 160;
    float areamax = 4.0f;
    float radius = 0.3f;
    int32_t fillcolor = 0;
    uint8_t senseimprove = 0;
  } rmstains;
  struct Bindhole {  // 10
    int32_t left = 10, right = 10, top = 10, bottom = 10;
    float areamin = 1.0f;  // default 4.0
    float areamax = 100.0f;
    int32_t thresholdmin = 0, thresholdmax = 64;
    int32_t fillcolor = 2, colordelta = 25, radius = 1;
    int32_t ignorelefttop = 0, ignorerighttop = 0, ignoreleftbottom = 0, ignorerightbottom = 0;
    uint8_t usedalitedimage = 0;
    int32_t backtype = 0;
  } bindhole;
  struct Correct {  // 2, 3
    int32_t method = 0, angle = 5, fillcolor = 1;
    uint8_t keepsize = 0;
    int32_t nointerpolation = 0;
    uint8_t twocolumns = 0;
  } correct;
  struct Cutbybkcolor {  // 4
    int32_t red = 0, yellow = 0, green = 0, cyan = 0, blue = 0, purple = 0, white = 0;
    int32_t blackonlytext = 0, black = 0;
    float margin = 0.0f;
    int32_t marginunit = 0, searchtype = 0;
    float contentratio = 50.0f, areamaxcancel = 50.0f;
    int32_t detectwidth = 1;  // not reset
  } cutbybkcolor;
  struct Cutwhite {  // 5
    float checkscale = 2.0f;
    int32_t threholdtype = 0, threhold = 128;
    int32_t marginunit = 0;
    int32_t leftpx = 25, rightpx = 25, toppx = 25, bottompx = 25;
    float leftmm = 3.0f, rightmm = 3.0f, topmm = 3.0f, bottommm = 3.0f;
  } cutwhite;
  struct Center {  // 1
    int32_t type = 1;
    float checkscalehor = 2.0f, checkscalever = 2.0f;
    uint8_t allobj = 1;
  } center;
  struct Autocontrast {  // 11
    float low = 0.1f, high = 0.1f;
  } autocontrast;
  struct Modifycolor {  // 12
    ColorRef bkcolor = 0xC5F9FE;
    int32_t ignorepic = 1;
  } modifycolor;
  struct Erase {  // 14, 15
    int32_t tool = 1;
    ColorRef fillcolor = 0xFFFFFF;
    int32_t filltype = 0;
    int32_t erasersize = 5;
  } erase;
  struct Pencil {  // 19
    int32_t size = 2;
    ColorRef color = 0;  // default: the current erase.fillcolor
  } pencil;
  struct Output {          // the saves
    int32_t sizetype = 0;  // 0 "按实际结果", 1 "按纸张尺寸", 2 "固定像素"
    int32_t papersize = 1;
    int32_t widpixel = 2480, heipixel = 3508;
  } output;
  struct Filesave {
    int32_t jpgquality = 85;  // not reset by the output page
  } filesave;
};

// The one record of the process (start values at program start).
ManualPageSettings& TheManualPageSettings();

// The record with every page's defaults in place of its fields, keeping the
// fields the pages do not reset (rmbkcolor.rmcolortype, cutbybkcolor.detectwidth,
// filesave.jpgquality) from `current`; pencil.color becomes erase.fillcolor.
ManualPageSettings ManualPageDefaults(const ManualPageSettings& current);

// ---- The steps the pages' apply makes ----

// Types 1, 2 and 4 to 12 from the record; nullptr for another type.
std::unique_ptr<ManualOperation> BuildManualOperation(int32_t type, const ManualPageSettings& s);
// Type 3: a turn by `angle` degrees (90, -90 or a fine step), filled by
// correct.fillcolor; named by its direction.
std::unique_ptr<ManualOperation> BuildTurn(float angle, const ManualPageSettings& s);
// Types 14, 15 and 18: the box in picture pixels (rows from the top, right and
// bottom exclusive); erase.fillcolor for 14 and 15, erase.filltype for 14
// (15 always fills with the colour).
std::unique_ptr<ManualOperation> BuildBoxOperation(int32_t type, int32_t left, int32_t top, int32_t right,
                                                   int32_t bottom, const ManualPageSettings& s);
// Type 19: the stroke's points (stored-row order).
std::unique_ptr<ManualOperation> BuildPencil(std::vector<ManualPoint> points);
// Type 0, "原图".
std::unique_ptr<ManualOperation> BuildOriginal();

// The history list's name of a type (the turn's is by its angle).
std::string ManualOperationName(int32_t type, float turnAngle = 0.0f);

// Sets one field by its name ("rmbkcolor.bright", "pencil.color", …) from
// its text: a whole number (decimal or 0x-hexadecimal) for the int32, uint8
// and COLORREF fields, a decimal number for the float ones. False, changing
// nothing, for an unknown name or a value that is not a number of the field's
// kind.
bool SetManualPageField(ManualPageSettings& s, std::string_view name, std::string_view value);
// The names SetManualPageField knows, in the record's order.
std::vector<std::string> ManualPageFieldNames();

}  // namespace velodoc
