#include "manual/ManualOptionPage.h"

#include "manual/ManualCheckPage.h"
#include "manual/ManualDlg.h"

namespace velodoc {

CManualOptionPage::CManualOptionPage(CManualDlg& owner, const char* className, QWidget* parent)
    : QWidget(parent), m_owner(owner) {
  setObjectName(className);
}

std::array<CManualOptionPage*, 14> CreateManualOptionPages(CManualDlg& owner, QWidget* parent) {
  auto plain = [&](const char* name) { return new CManualOptionPage(owner, name, parent); };
  std::array<CManualOptionPage*, 14> pages{};

  pages[0] = plain("CManualCenterPage");

  pages[1] = plain("CManualCorrectPage");

  pages[2] = plain("CManualCutedgePage");

  pages[3] = plain("CManualRmbkcolorPage");

  pages[4] = plain("CManualRmblackboardPage");

  pages[5] = plain("CManualRmstainsPage");

  pages[6] = plain("CManualBindHolePage");

  pages[7] = plain("CManualAutocontrastPage");

  pages[8] = plain("CManualEraseStainsPage");

  pages[9] = plain("CManualOutputSizePage");

  pages[10] = plain("CManualTailPage");

  pages[11] = plain("CManualBkColorPage");

  pages[12] = new CManualCheckPage(owner, parent);

  pages[13] = plain("CManualPencilPage");

  return pages;
}

}  // namespace velodoc
