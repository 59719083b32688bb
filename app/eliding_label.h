// app/eliding_label.h: a one-line label that never runs past its width.
#ifndef QILVO_APP_ELIDING_LABEL_H_
#define QILVO_APP_ELIDING_LABEL_H_

#include <QLabel>
#include <QString>

namespace qilvo::app {

// Holds its whole text (text() returns it unchanged, for whoever reads the
// label) but draws only what fits its contents rectangle, ending in "…"
// when cut; the whole text is its tooltip. Plain text only.
class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidingLabel(QWidget* parent = nullptr);

  // Replaces the text and the tooltip.
  void setFullText(const QString& text);

  // The text as drawn: whole, or cut with "…" to fit.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qilvo::app

#endif  // QILVO_APP_ELIDING_LABEL_H_
