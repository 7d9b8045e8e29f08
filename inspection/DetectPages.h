#pragma once
// The nine criteria pages of the inspection settings window. Each page shows
// its part of DetectSettings (Load), stores it on "保存" (Save) and names its
// controls "ctl<number>" within the page: ids such as 1172 and 1294 occur on
// more than one page and in the window itself.
#include <QWidget>

#include "core/DetectSettings.h"
#include "platform/ui/NumberedControls.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace velodoc {

class CDetectPage : public QWidget {
  Q_OBJECT
 public:
  // `index` 1..9; the objectName is "page<index>".
  CDetectPage(int index, const char* title, QWidget* parent = nullptr);

  int Index() const { return m_index; }
  const char* Title() const { return m_title; }
  // A numbered control of this page, null when the page has none.
  QWidget* Control(int id) const;

  // Shows the page's criteria; a page without criteria shows nothing new.
  virtual void Load(const DetectSettings&) {}
  // Stores what the page shows; a page without criteria stores nothing.
  virtual void Save(DetectSettings&) const {}

 protected:
  // Building: rows under each other, optionally inside a group.
  QGroupBox* Group(const char* title);
  void EndGroup();
  void NewRow();
  QLabel* Label(const char* text, int id = 0);
  QLineEdit* Edit(int id, bool digitsOnly = false);
  QCheckBox* Check(int id, const char* text);
  QComboBox* List(int id);
  void Finish();  // a stretch under the last row
  // The group of what fails: the disabled ticked box 7058 "除以上选中之外的".
  void OthersFailGroup(const char* title);

  std::string EditText(int id) const;
  void SetEditText(int id, const std::string& text);
  bool Ticked(int id) const;
  void SetTicked(int id, bool ticked);

 private:
  void Register(int id, QWidget* control);
  QWidget* RowParent() const;

  int m_index;
  const char* m_title;
  ui::CNumberedControls m_controls;
  QBoxLayout* m_rows = nullptr;  // the page's or the open group's rows
  QBoxLayout* m_row = nullptr;   // the current row
  QGroupBox* m_group = nullptr;  // the open group, if any
};

// Page 1 "倾斜检测": edit 1172, the skew limit as "%.2f".
class CDetectCorrectPage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectCorrectPage(QWidget* parent = nullptr);
  void Load(const DetectSettings& s) override;
  void Save(DetectSettings& s) const override;
};

// Page 2 "白边检测": edits 1138 and 7043, wired to nothing.
class CDetectWhiteEdgePage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectWhiteEdgePage(QWidget* parent = nullptr);
};

// Page 3 "杂色边检测": eight colour boxes and edit 1146, wired to nothing.
class CDetectEdgeByBkColorPage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectEdgeByBkColorPage(QWidget* parent = nullptr);
};

// Page 4 "黑边检测": combo 5183 (the border type), digits-only edit 1294 (the
// total area limit).
class CDetectBlackBorderPage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectBlackBorderPage(QWidget* parent = nullptr);
  void Load(const DetectSettings& s) override;
  void Save(DetectSettings& s) const override;
};

// Page 5 "污点检测": digits-only edits 1295 (one stain) and 1294 (the total).
class CDetectStainsPage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectStainsPage(QWidget* parent = nullptr);
  void Load(const DetectSettings& s) override;
  void Save(DetectSettings& s) const override;
};

// Page 6 "白页检测": a note.
class CDetectBlankPage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectBlankPage(QWidget* parent = nullptr);
};

// Page 7 "文本倒置检测": a note.
class CDetectTextAnglePage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectTextAnglePage(QWidget* parent = nullptr);
};

// Page 8 "幅面尺寸检测": boxes 7052 A2, 7053 A3, 7054 A4, the disabled ticked
// 7058, and edit 1297 (the tolerance).
class CDetectSizePage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectSizePage(QWidget* parent = nullptr);
  void Load(const DetectSettings& s) override;
  void Save(DetectSettings& s) const override;
};

// Page 9 "DPI检测": every run accepts 300 DPI only, so its boxes 1299 "200",
// 1300 "300" and 1301 "600" show that, ticked 300, and cannot be changed,
// like the disabled ticked 7058.
class CDetectDpiPage : public CDetectPage {
  Q_OBJECT
 public:
  explicit CDetectDpiPage(QWidget* parent = nullptr);
  void Load(const DetectSettings& s) override;
};

}  // namespace velodoc
