// The program's pipeline steps: each calls the module that owns its
// operation; the steps whose module is not built yet leave the page as it is.
#include "engine/PipelineSteps.h"

#include "analysis/BlankPageDetector.h"
#include "engine/ImageEnhancer.h"
#include "engine/ImageProcessor.h"

namespace velodoc {

// ---- Not built yet: the page is left unchanged ----

void CPipelineSteps::RemoveBkColor(CImageProcessor&, int32_t) {}
void CPipelineSteps::RemoveBordersOrStains(CImageProcessor&, BorderPass, const std::string&) {}
void CPipelineSteps::RemoveBindHoles(CImageProcessor&, bool, const BindHoleSettings&, const std::string&) {}
void CPipelineSteps::RemoveBlackBackground(CImageProcessor&, bool, const BlackBackgroundOptions&,
                                           const std::string&) {}
void CPipelineSteps::CenterContent(CImageProcessor&, bool) {}
void CPipelineSteps::CutEdgeByBkColor(CImageProcessor&) {}
void CPipelineSteps::CutWhiteBorders(CImageProcessor&, bool, const KeepMargins&) {}
void CPipelineSteps::RemoveRedStamps(CImageProcessor&) {}
void CPipelineSteps::StrengthenRedStamps(CImageProcessor&) {}
void CPipelineSteps::ChangeBkColor(CImageProcessor&) {}
void CPipelineSteps::RotateByTextDirection(CImageProcessor&, bool) {}
void CPipelineSteps::RemoveColour(CImageProcessor&) {}
void CPipelineSteps::BinarizeText(CImageProcessor&, bool) {}
void CPipelineSteps::FitOutputSize(CImageProcessor&, bool, int32_t, int32_t) {}
void CPipelineSteps::InspectImage(CImageProcessor&) {}

// ---- Running ----

void CPipelineSteps::EnhanceImage(CImageProcessor& e, bool colour) {
  // A fresh enhancer for the page; its working buffers go with it.
  RunEnhanceStep(e.m_gray.Data(), colour ? e.m_color.Data() : nullptr, e.m_nWidth, e.m_nHeight,
                 colour ? 24 : 8, e.m_nXDpi, e.m_settings.autocontrast);
}

void CPipelineSteps::DetectSkewAngle(CImageProcessor& e, int32_t maxAngle, int32_t method, bool paperArea) {
  SkewRequest r;
  r.grayPlane = e.m_gray.Empty() ? nullptr : e.m_gray.Data();
  r.colourPlane = e.m_color.Empty() ? nullptr : e.m_color.Data();
  r.levelledPlane = e.m_levelled.Empty() ? nullptr : e.m_levelled.Data();
  r.width = e.m_nWidth;
  r.height = e.m_nHeight;
  r.bitDepth = e.m_nSrcBitCount == 24 ? 24 : 8;
  r.dpi = e.m_nXDpi;
  r.imageName = e.m_strOutName;
  r.correct = e.m_settings.correct;
  r.paperArea = paperArea;
  const SkewResult found = e.m_skew.DetectSkewAngle(r, maxAngle, method);
  e.m_fSkewAngle = found.angle;
  // The detector made the levelled copy with 1 % at both ends.
  if (found.levelledCopyMade) e.m_fClipLow = e.m_fClipHigh = 1.0f;
}

bool CPipelineSteps::KeepOriginalSize(CImageProcessor& e, bool colour) {
  const bool keep = e.m_settings.correct.keepsize != 0;
  ImageBuffer& plane = colour ? e.m_color : e.m_gray;
  const bool cut =
      colour ? KeepOriginalSizeRgb(keep, e.m_rotated, e.m_nWidth, e.m_nHeight, plane, e.m_nCutX, e.m_nCutY)
             : KeepOriginalSizeGray(keep, e.m_rotated, e.m_nWidth, e.m_nHeight, plane, e.m_nCutX, e.m_nCutY);
  if (cut) {
    plane.xDpi = e.m_nXDpi;
    plane.yDpi = e.m_nYDpi;
  }
  return cut;
}

bool CPipelineSteps::DetectBlankPage(CImageProcessor& e, bool colour) {
  const uint8_t* result = e.m_pTmpForSave;
  return RunBlankPageStep(e.m_blankPage, colour ? nullptr : result, colour ? result : nullptr,
                          e.m_nResultWidth, e.m_nResultHeight, e.m_nXDpi, e.m_settings.rmblankpage,
                          e.m_strOutName);
}

IPipelineSteps& ProgramPipelineSteps() {
  static CPipelineSteps steps;
  return steps;
}

}  // namespace velodoc
