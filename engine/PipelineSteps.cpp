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
void CPipelineSteps::DetectSkewAngle(CImageProcessor&, int32_t, int32_t, bool) {}
bool CPipelineSteps::KeepOriginalSize(CImageProcessor&, bool) {
  return false;
}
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
