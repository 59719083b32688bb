// app/eliding_label.cc
#include "app/eliding_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace qilvo::app {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void ElidingLabel::setFullText(const QString& text) {
  setText(text);
  setToolTip(text);
}

QString ElidingLabel::shownText() const {
  const int width = contentsRect().width() - 2 * margin();
  return fontMetrics().elidedText(text(), Qt::ElideRight, width);
}

// Drawn as QLabel draws plain text, disabled look included, with the
// elided text in place of the whole.
void ElidingLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), option.palette,
                        isEnabled(), shownText(), foregroundRole());
}

}  // namespace qilvo::app
