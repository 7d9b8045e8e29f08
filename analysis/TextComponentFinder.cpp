#include "analysis/TextComponentFinder.h"

#include "analysis/ComponentUsers.h"
#include "core/Image.h"

namespace velodoc {

void CTextChainAnalysis::RunChain(const ComponentParams& params) {
  m_analysis.components.KeepPointsUpTo(params.window.max);
  RunTextComponentChain(m_analysis, m_pGray, GrayRowStride(m_nWidth), m_nWidth, m_nHeight, params);
}

void CTextComponentFinder::Find(const TextComponentFinderRequest& request) {
  if (!TakePageView(request.page, request.threshold)) return;
  const ComponentParams params = TextComponentFinderParams(m_nDpi, m_nThreshold);
  RunChain(params);
  // A grey page has no colour plane; the engine then searches the borders on
  // the grey copy it passed, so that copy keeps only the characters.
  if (m_pColor) {
    KeepCharacterPixels(m_analysis.components, m_pColor, m_nWidth, m_nHeight, 24, params.textKinds.character);
  } else {
    KeepCharacterPixels(m_analysis.components, m_pGray, m_nWidth, m_nHeight, 8, params.textKinds.character);
  }
}

}  // namespace velodoc
