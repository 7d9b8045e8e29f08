#include "analysis/TextComponentFinder.h"

#include "analysis/ComponentUsers.h"
#include "core/Image.h"

namespace velodoc {

void CTextComponentFinder::Find(const TextComponentFinderRequest& request) {
  if (!request.grayPlane || request.width <= 0 || request.height <= 0) return;
  m_pGray = request.grayPlane;
  m_pColor = request.colourPlane;
  m_nWidth = request.width;
  m_nHeight = request.height;
  m_nBitCount = request.bitDepth;
  m_nThreshold = request.threshold;
  m_nDpi = request.dpi;
  m_strName = request.imageName;

  const ComponentParams params = TextComponentFinderParams(m_nDpi, m_nThreshold);
  // Only characters are painted, and no character is larger than the window.
  m_analysis.components.KeepPointsUpTo(params.window.max);
  RunTextComponentChain(m_analysis, m_pGray, GrayRowStride(m_nWidth), m_nWidth, m_nHeight, params);
  // A grey page has no colour plane; the engine then searches the borders on
  // the grey copy it passed, so that copy keeps only the characters.
  if (m_pColor) {
    KeepCharacterPixels(m_analysis.components, m_pColor, m_nWidth, m_nHeight, 24, params.textKinds.character);
  } else {
    KeepCharacterPixels(m_analysis.components, m_pGray, m_nWidth, m_nHeight, 8, params.textKinds.character);
  }
}

}  // namespace velodoc
