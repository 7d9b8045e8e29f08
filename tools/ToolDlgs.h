#pragma once
// The four tool windows over the run frame of ToolDlg.h: "A3裁剪成A4",
// "纸张对半切分", "合成多页TIFF" and "幅面统计". Each keeps the values that
// survive a showing (the A3 tolerance, the strip width and the
// direction, the statistics' tolerance) and takes every option from its
// controls when a run starts, so the worker never reads a control.
#include <QDialog>

#include "tools/MultiPageTiff.h"
#include "tools/PageSizeStats.h"
#include "tools/SplitTools.h"
#include "tools/ToolDlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace velodoc {

class CA3CutToA4Dlg : public CToolDlg {
  Q_OBJECT
 public:
  explicit CA3CutToA4Dlg(QWidget* parent = nullptr);
  ~CA3CutToA4Dlg() override;
  void OnStart() override;
  void OnSplitPositionChanged();

  float m_fTolerance = 5.0f;       // the accepted tolerance, shown again at each opening
  int32_t m_nSplitPosition = 1;    // 1252's selection at the last start
  uint8_t m_bMiddleBlankLine = 0;  // the hidden 1324, stored and used by nothing
  int32_t m_nThreshold = 240;      // 1352 at the last start

 protected:
  void OnInitDialog() override;
  CToolRun& Run() override { return m_run; }

 private:
  QComboBox* m_position = nullptr;
  QCheckBox* m_removeLine = nullptr;
  QCheckBox* m_middleBlank = nullptr;
  QLineEdit* m_threshold = nullptr;
  QLineEdit* m_tolerance = nullptr;
  CToolRun m_run;
};

class CCutInHalfDlg : public CToolDlg {
  Q_OBJECT
 public:
  explicit CCutInHalfDlg(QWidget* parent = nullptr);
  ~CCutInHalfDlg() override;
  void OnStart() override;

  float m_stripWidthMm = 0.0f;
  int32_t m_cutDirection = 0;

 protected:
  void OnInitDialog() override;
  CToolRun& Run() override { return m_run; }

 private:
  QComboBox* m_direction = nullptr;
  QLineEdit* m_strip = nullptr;
  CToolRun m_run;
};

class CMultiPageTiffDlg : public CToolDlg {
  Q_OBJECT
 public:
  explicit CMultiPageTiffDlg(QWidget* parent = nullptr);
  ~CMultiPageTiffDlg() override;
  void OnStart() override;

 protected:
  std::string ProgressLine(int done, int total) override;
  CToolRun& Run() override { return m_run; }

 private:
  CToolRun m_run;
};

class CImgStatisticBySizeDlg : public CToolDlg {
  Q_OBJECT
 public:
  explicit CImgStatisticBySizeDlg(QWidget* parent = nullptr);
  ~CImgStatisticBySizeDlg() override;
  void OnStart() override;

  float m_fTolerance = 3.0f;
  bool m_bA2 = false, m_bA3 = false, m_bA4 = false;
  const CPageSizeStatistics& Statistics() const { return m_tool; }

 protected:
  void OnInitDialog() override;
  CToolRun& Run() override { return m_tool.Run(); }

 private:
  QCheckBox* m_tiff = nullptr;
  QCheckBox* m_jpeg = nullptr;
  QCheckBox* m_a4 = nullptr;
  QCheckBox* m_a3 = nullptr;
  QCheckBox* m_a2 = nullptr;
  QRadioButton* m_csv = nullptr;
  QRadioButton* m_xlsx = nullptr;
  QLineEdit* m_tolerance = nullptr;
  CPageSizeStatistics m_tool;
};

}  // namespace velodoc
