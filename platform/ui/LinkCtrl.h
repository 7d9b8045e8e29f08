#pragma once
// A link control: a label whose text holds "<a>…</a>" marks; clicking the
// marked part emits clicked().
#include <QLabel>

namespace velodoc {

class CLinkCtrl : public QLabel {
  Q_OBJECT
 public:
  explicit CLinkCtrl(const QString& linkText = {}, QWidget* parent = nullptr);

  // The text with its marks, such as "<a>手动处理</a>".
  void SetLinkText(const QString& linkText);
  QString LinkText() const { return m_linkText; }

  // As if the operator had clicked the link.
  void Click() { emit clicked(); }

 signals:
  void clicked();

 private:
  QString m_linkText;
};

}  // namespace velodoc
