/*
 * Builds one line of controls for each entry of ScanStepRows and ties its box to a flag in the
 * shared TheScanStepFlags. The boxes only mirror those flags: a click writes the flag first, then
 * all boxes are read back from it.
 */
#include "scan/ui/ScanProcPage.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "scan/ScanSteps.h"

namespace velodoc {

CScanProcPage::CScanProcPage(QWidget* parent) : QWidget(parent) {
  setObjectName("CScanProcPage");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("执行顺序从上至下", this), 0, 0, 1, 2);
  // Counted apart from `i`, since a separator takes a grid line too: after a first row at 1 and
  // its separator at 2, the next row is at 3.
  int line = 1;
  const auto& rows = ScanStepRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const ScanStepRow& row = rows[i];
    auto* box = m_controls.Register(row.box, new QCheckBox(QString::fromUtf8(row.label), this));
    auto* settings = m_controls.Register(row.settingsButton, new QPushButton("设置", this));
    grid->addWidget(box, line, 0);
    grid->addWidget(settings, line++, 1);
    // Uses clicked, which setChecked does not emit, so ShowFlags cannot set this off again.
    connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
      SetScanStep(TheScanStepFlags(), i, checked);
      ShowFlags();
    });
    connect(settings, &QPushButton::clicked, this, [this, page = row.settingsPage] {
      if (onOpenSettings) onOpenSettings(page);
    });
    if (row.separatorAfter) {
      auto* separator = new QFrame(this);
      separator->setFrameShape(QFrame::HLine);
      grid->addWidget(separator, line++, 0, 1, 2);
    }
  }
  ShowFlags();
}

void CScanProcPage::ShowFlags() {
  const ScanStepFlags& flags = TheScanStepFlags();
  for (const ScanStepRow& row : ScanStepRows())
    static_cast<QCheckBox*>(Control(row.box))->setChecked(flags.*row.flag != 0);
}

}  // namespace velodoc
