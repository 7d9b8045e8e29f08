#pragma once
// The process-wide processing settings. Each field is named after the
// template file's element and attribute (element.attribute becomes
// settings.element.attribute); fields no template holds are named the same way.
// The in-class initialisers are the values at program start.
#include <cstdint>

namespace velodoc {

using Flag8 = uint8_t;
using Flag32 = int32_t;
using ColorRef = uint32_t;  // 0x00BBGGRR, red in the low byte

// RGB(r, g, b) as a ColorRef, and its three components.
inline constexpr ColorRef MakeColorRef(int r, int g, int b) {
  return static_cast<ColorRef>(r & 0xFF) | (static_cast<ColorRef>(g & 0xFF) << 8) |
         (static_cast<ColorRef>(b & 0xFF) << 16);
}
inline constexpr int RedOf(ColorRef c) {
  return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(ColorRef c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(ColorRef c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

struct ProcessSettings {
  struct Rmbkcolor {  // 0x1 去底色
    Flag8 on = 0;
    int32_t bright = 40;
    int32_t contrast = 50;
    int32_t curve = 50;
    Flag8 allpic = 1;
    int32_t strenstyle = 0;
    Flag8 keepcontentcolor = 1;
    int32_t rmcolortype = 0;
    int32_t colordelta = 25;
    float colorsatuation = 0.15f;
    float colorradius = 0.1f;  // start 0.1, default 2.0
    int32_t illstration = 0;
    int32_t illstrationbright = 0;
    int32_t illstrationcontrast = 0;
    int32_t strokewidth = 5;
    bool operator==(const Rmbkcolor&) const = default;
  } rmbkcolor;

  struct Correct {  // 0x2 校正
    Flag8 on = 1;
    int32_t angle = 5;
    int32_t method = 0;
    int32_t autotryother = 1;
    int32_t fillcolor = 1;
    Flag8 textdirecthor = 1;
    Flag8 keepsize = 0;
    int32_t inter = 0;
    Flag8 twocolumn = 0;
    bool operator==(const Correct&) const = default;
  } correct;

  struct Autocontrast {  // 0x4 图像增强
    Flag32 on = 0;
    int32_t mode = 0;
    float low = 0.1f;
    float high = 0.1f;
    float gamma = 1.5f;
    bool operator==(const Autocontrast&) const = default;
  } autocontrast;

  struct Rmblackboard {  // 0x8 去黑底
    Flag32 on = 0;
    float ratioarea = 0.5f;
    float whiteframewid = 2.0f;
    int32_t threshold = 128;
    Flag8 includecolorpixel = 0;
    int32_t fillcolor = 0;
    bool operator==(const Rmblackboard&) const = default;
  } rmblackboard;

  struct Rmblackborder {  // 0x10 去黑边
    Flag8 on = 0;
    int32_t threhold = 160;
    int32_t fillcolor = 0;
    int32_t type = 0;
    int32_t region = 0;
    int32_t unit = 0;
    float left = 10.0f, top = 10.0f, right = 10.0f, bottom = 10.0f;
    float leftmm = 15.0f, topmm = 15.0f, rightmm = 15.0f, bottommm = 15.0f;
    float ignorelefttop = 0, ignorerighttop = 0, ignoreleftbottom = 0, ignorerightbottom = 0;
    float ignorelefttopmm = 0, ignorerighttopmm = 0, ignoreleftbottommm = 0, ignorerightbottommm = 0;
    float ratio = 0.5f;
    float largeratio = 1.0f;
    Flag8 ignoreseal = 0;
    Flag8 senseimprove = 0;
    Flag8 protectline = 0;
    bool operator==(const Rmblackborder&) const = default;
  } rmblackborder;

  struct Center {  // 0x20 内容居中
    Flag32 on = 0;
    int32_t type = 0;
    float checkscalehor = 2.0f;
    float checkscalever = 2.0f;
    Flag8 allobj = 1;
    bool operator==(const Center&) const = default;
  } center;

  struct Cutwhite {  // 0x40 白色背景切白边
    Flag32 on = 0;
    float checkscale = 2.0f;
    int32_t threholdtype = 0;
    int32_t threhold = 128;
    int32_t margin = 1;  // unit of the kept margins: 0 pixels, 1 mm
    int32_t leftpixel = 25, rightpixel = 25, toppixel = 25, bottompixel = 25;
    float leftmm = 3.0f, rightmm = 3.0f, topmm = 3.0f, bottommm = 3.0f;
    Flag8 limitcut = 0;
    float maxcuthor = 4.0f;
    float maxcutver = 4.0f;
    Flag8 allobj = 1;
    bool operator==(const Cutwhite&) const = default;
  } cutwhite;

  struct Cutbybkcolor {  // 0x80 根据背景色切边
    Flag32 on = 0;
    Flag32 red = 0, yellow = 0, green = 0, cyan = 0, blue = 0, purple = 0, white = 0;
    Flag32 black = 0;
    Flag32 blackonlytext = 0;
    float margin = 0.0f;
    int32_t magrinunit = 1;
    float contentratio = 50.0f;
    float areamaxcancel = 50.0f;
    Flag8 skipwhite = 0;
    int32_t searchtype = 0;
    int32_t checkwidth = 1;
    bool operator==(const Cutbybkcolor&) const = default;
  } cutbybkcolor;

  struct Bindhole {  // 0x100 去装订孔
    Flag32 on = 0;
    int32_t left = 10, right = 10, top = 0, bottom = 0;
    float areamin = 2.0f, areamax = 100.0f;
    int32_t thresholdmin = 0, thresholdmax = 160;
    int32_t radius = 1;
    int32_t ignorelefttop = 10, ignorerighttop = 10, ignoreleftbottom = 10, ignorerightbottom = 10;
    int32_t backtype = 0;
    int32_t colordelta = 25;
    int32_t fillcolor = 2;
    Flag8 usedalitedimage = 0;
    bool operator==(const Bindhole&) const = default;
  } bindhole;

  struct Rmstains {  // 0x200 去污点
    Flag8 on = 0;
    float areamax = 4.0f;
    int32_t threhold = 160;
    Flag8 usedalitedimage = 0;
    float radius = 0.3f;
    int32_t fillcolor = 0;
    bool operator==(const Rmstains&) const = default;
  } rmstains;

  struct Rmredseal {  // 0x400 去除红色印章
    Flag32 on = 0;
    int32_t type = 0;
    int32_t area = 100;
    int32_t erase = 20;
    int32_t textstren = 10;
    int32_t colordelta = 25;
    float colorsatuation = 0.15f;
    bool operator==(const Rmredseal&) const = default;
  } rmredseal;

  struct Strenredseal {  // 0x800 加强红色印章
    Flag32 on = 0;
    int32_t type = 0;
    int32_t area = 100;
    int32_t strenvalue = 30;
    int32_t colordelta = 25;
    float colorsatuation = 0.15f;
    bool operator==(const Strenredseal&) const = default;
  } strenredseal;

  struct Rmblankpage {  // 0x1000 去白页
    Flag32 on = 0;
    int32_t type = 2;
    int32_t threhold = 128;
    float contentpercent = 1.0f;
    float textpercent = 0.1f;
    bool operator==(const Rmblankpage&) const = default;
  } rmblankpage;

  struct Modifycolor {  // 0x2000 修改背景色
    Flag32 on = 0;
    ColorRef bkcolor = 0x00C5F9FE;  // RGB(254, 249, 197)
    int32_t ignorepic = 1;
    bool operator==(const Modifycolor&) const = default;
  } modifycolor;

  struct Rotatetextdirect {  // 0x4000 按文字方向旋正
    Flag32 on = 0;
    int32_t threholdtype = 1;
    int32_t threhold = 200;
    Flag32 senseimprove = 1;
    bool operator==(const Rotatetextdirect&) const = default;
  } rotatetextdirect;

  struct Fillborder {  // 0x8000 用颜色填充边
    Flag32 on = 0;
    int32_t fillcolor = 0;
    int32_t unit = 0;
    float left = 5.0f, right = 5.0f, top = 4.0f, bottom = 4.0f;
    float leftmm = 10.0f, rightmm = 10.0f, topmm = 8.0f, bottommm = 8.0f;
    bool operator==(const Fillborder&) const = default;
  } fillborder;

  struct Dpi {  // 0x10000 修改DPI
    Flag32 on = 0;
    int32_t dst = 300;
    bool operator==(const Dpi&) const = default;
  } dpi;

  struct Output {  // 0x20000 固定输定尺寸
    Flag32 on = 0;
    int32_t sizetype = 0;
    int32_t widpixel = 2480, heipixel = 3508;
    int32_t fillcolor = 1;
    int32_t maintainhw = 1;
    float tolerance = 20.0f;
    int32_t outrange = 0;
    int32_t rangemin = 0;
    int32_t rangemax = 1;
    int32_t cutside = 0;
    bool operator==(const Output&) const = default;
  } output;

  struct Filesave {
    int32_t jpgquality = 85;
    Flag8 retaincolor = 1;
    int32_t tiffcompress = 0;  // 0 keep, 1 JPEG, 2 LZW
    int32_t filetype = 0;      // 0 keep, 1 all TIFF, 2 all JPEG
    bool operator==(const Filesave&) const = default;
  } filesave;

  struct Rmcolor {  // 0x40000 去除彩色
    Flag32 on = 0;
    int32_t type = 2;
    float fontsize = 5.0f;
    int32_t colordelta = 20;
    float colorsatuation = 0.15f;
    float radius = 0.5f;  // start 0.5, default 0.1
    bool operator==(const Rmcolor&) const = default;
  } rmcolor;

  struct Binarize {  // 0x80000 文字二值化
    Flag32 on = 0;
    Flag32 ignorepic = 1;
    Flag32 ignorered = 1;
    bool operator==(const Binarize&) const = default;
  } binarize;

  struct Correctbypaper {  // 0x100000 按纸张区域纠偏 (other values from correct.*)
    Flag8 on = 0;
    int32_t paperlighter = 1;
    bool operator==(const Correctbypaper&) const = default;
  } correctbypaper;

  struct Edgeop {
    int32_t choice = 0;  // 0 none, 1 centring, 2 cut white edges, 3 cut by colour
    bool operator==(const Edgeop&) const = default;
  } edgeop;

  struct Comparepic {
    int32_t bits = 0;  // 1 去黑边, 2 去污点, 4 去装订孔
    bool operator==(const Comparepic&) const = default;
  } comparepic;

  // The enable flag of one operation bit, 0 for an unknown bit.
  int32_t EnableFlag(int32_t bit) const;
  void SetEnableFlag(int32_t bit, int32_t value);
  // Every operation's enable flag: 1 where its bit is in `bits`, else 0
  // (kEveryOperation turns them all on).
  void EnableOnly(int32_t bits);

  bool operator==(const ProcessSettings&) const = default;
};

// The bits of every operation, for EnableOnly.
inline constexpr int32_t kEveryOperation = -1;  // all bits set

// Comparison-image bits of comparepic.bits.
inline constexpr int32_t kCompareBlackBorder = 1;
inline constexpr int32_t kCompareStains = 2;
inline constexpr int32_t kCompareBindingHoles = 4;

// The values the restore-defaults command sets (they differ from the start
// values only in rmbkcolor.colorradius and rmcolor.radius).
ProcessSettings DefaultProcessSettings();

// Sets every field to its default, the enable flags included, except
// fillborder.unit, output.cutside and filesave.filetype; edgeop.choice
// becomes 0 (the window reload sets it so).
void RestoreDefaultSettings(ProcessSettings& settings);

// The one process-wide instance. Written on the UI thread only; every engine
// takes a copy when it is created.
ProcessSettings& TheProcessSettings();

}  // namespace velodoc
