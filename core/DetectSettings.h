#pragma once
// The inspection criteria: which of the seven inspection items a run performs,
// the parameters the engine's inspection sequence needs for them, the limits
// the judgement reads (through a run header), and the source folder and file
// count of the current run. One process-wide instance, never stored: every
// program start begins with only the skew item on. The settings window and
// the main window's inspection boxes write it on the UI thread; a batch's
// engines take a copy when the batch starts and read only that.
//
// The record lives here, below the engine and the inspection model, so that
// both reach it; the settings window's "默认" values and "保存" conversions are
// the inspection model's (inspection/DetectCriteria.h).
#include <cstdint>
#include <string>

namespace velodoc {

// The check bits: one per inspection item, in items and run headers. No item
// has the bit 0x2.
enum CheckBit : int32_t {
  kCheckSkew = 0x1,         // "倾斜检测": angle
  kCheckBlackBorder = 0x4,  // "黑边检测": blackborderarea
  kCheckStains = 0x8,       // "污点检测": stainsarea
  kCheckBlankPage = 0x10,   // "白页检测": isblankpage
  kCheckTextAngle = 0x20,   // "文本倒置检测": textangle
  kCheckPaperSize = 0x40,   // "幅面尺寸检测": sizetype, w, h
  kCheckDpi = 0x80,         // "DPI检测": dpi, w, h
};

// The seven bits in the order items are merged, judged and described.
inline constexpr int32_t kCheckBitOrder[] = {kCheckSkew,      kCheckBlackBorder, kCheckStains,
                                             kCheckBlankPage, kCheckTextAngle,   kCheckPaperSize,
                                             kCheckDpi};

// The accepted paper sizes of sizevalidflag (also the size classes).
enum PaperSizeBit : int32_t { kPaperA2 = 1, kPaperA3 = 2, kPaperA4 = 4 };

struct DetectSettings {
  bool skewcheck = true;                  // skew item on (0x1)
  float validanglemax = 0.2f;             // skew limit in degrees
  bool blackbordercheck = false;          // black-border item on (0x4)
  int32_t blackbordertype = 0;            // 0 all but text, 1 small borders or stains, 2 large borders
  int32_t blackbordervalidareamax = 100;  // largest allowed total black-border area, mm²
  bool stainscheck = false;               // stains item on (0x8)
  int32_t stainsingleareamax = 4;         // largest area of one stain, mm², given to the measurement
  int32_t stainsvalidareamax = 50;        // largest allowed total stain area, mm²
  bool blankcheck = false;                // blank-page item on (0x10)
  float blankcontentratio = 1.0f;         // content percentage given to the blank-page detector
  float blanktextratio = 0.1f;            // text percentage given to the blank-page detector
  bool textanglecheck = false;            // text-direction item on (0x20)
  bool sizecheck = false;                 // paper-size item on (0x40)
  int32_t sizevalidflag = kPaperA4;       // accepted paper sizes: 1 A2, 2 A3, 4 A4
  int32_t sizetolerance = 10;             // allowed deviation of the page sides, percent
  bool dpicheck = false;                  // DPI item on (0x80)
  int32_t searchcnt = 0;                  // image files the current run found
  std::string path;                       // source folder of the current or last run (UTF-8)

  // The check bits of the enabled items.
  int32_t CheckBits() const;
  // The enable flag of one check bit (false for any other value) and its setter.
  bool CheckEnabled(int32_t bit) const;
  void SetCheckEnabled(int32_t bit, bool on);
};

// The one process-wide instance (UI thread only).
DetectSettings& TheDetectSettings();

}  // namespace velodoc
