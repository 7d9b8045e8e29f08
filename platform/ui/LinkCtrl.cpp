/*
 * Shows text with marked links as a rich-text label and reports the activation of a link, by mouse
 * or keyboard, through one signal.
 */
#include "platform/ui/LinkCtrl.h"

namespace velodoc {

CLinkCtrl::CLinkCtrl(const QString& linkText, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QLabel::linkActivated, this, [this] { emit clicked(); });
  SetLinkText(linkText);
}

void CLinkCtrl::SetLinkText(const QString& linkText) {
  m_linkText = linkText;
  // Only the marks are markup; everything else is shown as it stands.
  QString html;
  int from = 0;
  while (from < linkText.size()) {
    const int open = linkText.indexOf("<a>", from);
    if (open < 0) {
      html += linkText.mid(from).toHtmlEscaped();
      break;
    }
    const int close = linkText.indexOf("</a>", open + 3);
    html += linkText.mid(from, open - from).toHtmlEscaped();
    // A mark that is never closed links the rest of the text. With open at 1 and close at 5 the
    // link text is 5 - 1 - 3 = 1 character, and the scan resumes at 9.
    const int end = close < 0 ? linkText.size() : close;
    html += "<a href=\"#\">" + linkText.mid(open + 3, end - open - 3).toHtmlEscaped() + "</a>";
    from = close < 0 ? linkText.size() : close + 4;
  }
  setText(html);
}

}  // namespace velodoc
