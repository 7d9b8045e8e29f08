#pragma once
// Blank pages: by threshold (too few dark pixels) or by text (too little area
// covered by character-like components), or both ways for the inspection.
#include <cstdint>
#include <string>

#include "analysis/Components.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/RequestSeen.h"

namespace velodoc {

// Built on the stack by the caller; the planes are borrowed and only read.
// The page's grey plane is the image that is judged; its colour plane and
// depth are not used by the decision.
struct BlankPageDetectorRequest {
  PageView page;
  int32_t threshold = 128;      // content and labelling threshold
  float contentPercent = 1.0f;  // limit of the threshold way
  float textPercent = 0.1f;     // limit of the text way
  int32_t type = 2;             // 2 by text, anything else by threshold
  bool bothWays = false;        // both: threshold way, then text way when blank by threshold
};

class CBlankPageDetector : private ComponentPage<const uint8_t> {
 public:
  // Sets the result flag. Returns at once, keeping the previous result, on a
  // null grey image or a size that is not positive.
  void Detect(const BlankPageDetectorRequest& request);

  bool IsBlank() const { return m_bBlank; }

  // What the last Detect measured, -1 for a way it did not run: the content
  // pixels (threshold way) and the character area (text way).
  int64_t ContentPixels() const { return m_nContentPixels; }
  int64_t TextArea() const { return m_nTextArea; }

  // The components of the last text way: boxes, gap ratios, kinds and point
  // counts (their points are not kept).
  const ComponentList<ComponentRecordA>& Components() const { return m_analysis.components; }

 private:
  bool CountContentPixels();  // threshold way: true when blank
  bool MeasureTextArea();     // text way: true when blank

  ComponentAnalysis<ComponentRecordA> m_analysis;
  float m_fContentPercent = 1.0f;
  float m_fTextPercent = 0.1f;
  int32_t m_nType = 2;
  bool m_bBlank = false;
  bool m_bBothWays = false;
  int64_t m_nContentPixels = -1;
  int64_t m_nTextArea = -1;
};

// The engine's blank-page step (operation 0x1000) on the current result.
// A page with colour (the result of a page processed in colour) is judged on
// a grey copy of its colour plane thresholded at 128; otherwise its grey
// plane is judged itself. The step judges both ways: blank only when the text
// way finds it blank and its content pixels (below rmblankpage.threhold) are
// fewer than rmblankpage.contentpercent of the page. Without `bothWays` the
// one way of rmblankpage.type decides (the page report shows each way).
// Returns the detector's result; `seen` is shown the detector's request.
bool RunBlankPageStep(CBlankPageDetector& detector, const PageView& page,
                      const ProcessSettings::Rmblankpage& settings, bool bothWays = true,
                      const RequestSeen<BlankPageDetectorRequest>& seen = {});

// The inspection's blank-page check: otsuMask is the page's Otsu mask with its
// threshold held to 60..200; both ways, threshold 128, the inspection's own
// percentages. Returns the detector's result. `seen` is shown the detector's
// request.
bool RunBlankPageCheck(CBlankPageDetector& detector, const uint8_t* otsuMask, const uint8_t* colour,
                       int width, int height, int dpi, float contentPercent, float textPercent, int type,
                       const RequestSeen<BlankPageDetectorRequest>& seen = {});

}  // namespace velodoc
