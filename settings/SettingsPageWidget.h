#pragma once
// One page of the processing-settings window: its numbered controls, built
// into coloured groups, copied to and from the page's record of control
// states (settings/SettingsPages.h). Every click, choice or slider move of a
// numbered control is reported with the control's number; the window runs
// the rule and copies the result back.
#include <QFrame>
#include <QWidget>
#include <functional>
#include <map>

#include "platform/ui/NumberedControls.h"
#include "settings/SettingsPages.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace velodoc {

class CColorGroupBox;

// A colour swatch that paints itself in its colour; clicking it emits
// clicked().
class CColourSwatch : public QFrame {
  Q_OBJECT
 public:
  explicit CColourSwatch(QWidget* parent = nullptr);
  ColorRef Colour() const { return m_colour; }
  void SetColour(ColorRef colour);
  // As if the operator had clicked the swatch.
  void Click() { emit clicked(); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ColorRef m_colour = 0;
};

class CSettingsPage : public QWidget {
  Q_OBJECT
 public:
  // `index` 0, 1 or 2; `name` the page's objectName.
  CSettingsPage(int index, const char* name, QWidget* parent = nullptr);

  int Index() const { return m_index; }
  // A numbered control of this page, null when the page has none.
  QWidget* Control(int id) const;
  const std::map<int, QWidget*>& Controls() const { return m_controls.All(); }

  // Copies what the numbered controls show into the record, and the record's
  // states onto the controls (what the record does not name stays).
  void ReadControls(ControlStates& states) const;
  void WriteControls(const ControlStates& states);
  // Every control enabled and shown, as the page is built.
  void ShowAsBuilt();
  // The groups coloured by their enable boxes.
  void UpdateGroupColours();

  // Receives the number of a control the operator clicked, chose or moved.
  std::function<void(int)> onControl;

 protected:
  // Enter and Esc pressed on this page are consumed here, so they neither
  // close the window nor press a button.
  void SwallowEnterAndEscape() { m_swallowKeys = true; }
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

  // --- Building. Columns side by side, groups in a column, rows in a group;
  // each control goes into the current row.
  void NewColumn();
  CColorGroupBox* Group(int id);
  void NewRow();
  void EndColumn();  // a stretch under the last group; rows after it go under the stretch
  QLabel* Label(const char* text, int id = 0);
  QCheckBox* Check(int id, const char* text);
  QRadioButton* Radio(int id, const char* text);
  QLineEdit* Edit(int id, int width = 56);
  QComboBox* List(int id);  // filled with the page's choices
  QSlider* Slider(int id);  // with the page's range
  QPushButton* Button(int id, const char* text);
  CColourSwatch* Swatch(int id);
  void Stretch();
  void Tip(int id, const char* text);
  // The row of a colour pixel's limits: edits 1171 (colour difference) and
  // 1177 (saturation) with their ranges.
  void ColourLimitsRow();

 private:
  void Register(int id, QWidget* control);
  void Report(int id);

  int m_index;
  ui::CNumberedControls m_controls;
  bool m_writing = false;
  bool m_swallowKeys = false;

  QHBoxLayout* m_columns = nullptr;
  QVBoxLayout* m_column = nullptr;
  QVBoxLayout* m_group = nullptr;
  QHBoxLayout* m_row = nullptr;
  QWidget* m_rowParent = nullptr;
};

}  // namespace velodoc
