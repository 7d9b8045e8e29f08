#pragma once
// The key-capture dialog "快捷键": every key release in it is judged and
// consumed (auto-repeats are ignored); the modifier comes from its list
// "组合键" alone. Enter confirms and Esc closes without OK, as in any dialog.
#include <QDialog>
#include <cstdint>

class QComboBox;
class QLineEdit;

namespace velodoc {

class CSysSettingAddShotCutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSysSettingAddShotCutDlg(QWidget* parent = nullptr);
  ~CSysSettingAddShotCutDlg() override;

  // The entry being edited: set before opening, read after OK.
  uint8_t key = 0;
  uint8_t combine = 0;
  uint8_t ascii = 0;

  // Opens the dialog modally; Accepted after "确定" or Enter.
  int DoModal();
  void OnInitDialog();
  // A key released with this virtual-key code, as the dialog judges it.
  void OnKeyReleased(int virtualKey);

  QLineEdit* KeyEdit() const { return m_edit; }
  QComboBox* CombineList() const { return m_list; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowKey();
  void SelectCombine();

  QLineEdit* m_edit = nullptr;  // 1275
  QComboBox* m_list = nullptr;  // 1252
};

}  // namespace velodoc
