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
  RunEnhanceStep(e.PlanesView(colour), e.m_settings.autocontrast);
}

void CPipelineSteps::DetectSkewAngle(CImageProcessor& e, int32_t maxAngle, int32_t method, bool paperArea) {
  SkewRequest r;
  r.page = e.PlanesView(e.m_nSrcBitCount == 24);
  r.levelledPlane = e.m_levelled.Empty() ? nullptr : e.m_levelled.Data();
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
  const ImageBuffer& turned = e.Result();
  const bool cut =
      colour ? KeepOriginalSizeRgb(keep, turned, e.m_nWidth, e.m_nHeight, plane, e.m_nCutX, e.m_nCutY)
             : KeepOriginalSizeGray(keep, turned, e.m_nWidth, e.m_nHeight, plane, e.m_nCutX, e.m_nCutY);
  if (cut) {
    plane.xDpi = e.m_nXDpi;
    plane.yDpi = e.m_nYDpi;
  }
  return cut;
}

bool CPipelineSteps::DetectBlankPage(CImageProcessor& e, bool /*colour*/) {
  // The result as it is: a colour result is judged on its thresholded grey.
  return RunBlankPageStep(e.m_blankPage, e.ResultView(), e.m_settings.rmblankpage);
}

// ---- Requests filled from the settings ----

FillBordersRequest MakeFillBordersRequest(const ProcessSettings::Fillborder& s) {
  FillBordersRequest r;
  r.enabled = s.on != 0;
  r.fillMode = s.fillcolor;
  r.unit = s.unit;
  r.left = s.left;
  r.right = s.right;
  r.top = s.top;
  r.bottom = s.bottom;
  r.leftMm = s.leftmm;
  r.rightMm = s.rightmm;
  r.topMm = s.topmm;
  r.bottomMm = s.bottommm;
  return r;
}

IPipelineSteps& ProgramPipelineSteps() {
  static CPipelineSteps steps;
  return steps;
}

}  // namespace velodoc
