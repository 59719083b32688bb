// app/widget_fields.h: the window's fields as the engine sees them.
//
// The stages read and replace whole texts of the boxes and labels in engine
// text (GBK/GB18030 bytes, CR LF line breaks); the widgets hold Qt strings.
// WidgetFields converts on every read and write through engine/encoding, the
// only place that converts. Reading never changes a widget: the engine works
// on its own converted copy, so what the user typed stays exactly as typed.
// The widgets belong to the window and must outlive this object.
#ifndef QILVO_APP_WIDGET_FIELDS_H_
#define QILVO_APP_WIDGET_FIELDS_H_

#include <QString>

#include "engine/session/fields.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qilvo::app {

class ElidingLabel;

class WidgetFields : public engine::Fields {
 public:
  struct Widgets {
    QPlainTextEdit* contentBox;  // 内容框
    QLineEdit* titleBox;         // 标题框
    QPlainTextEdit* summaryBox;  // 编辑框1
    QLabel* statusLabel;         // 标签2
    ElidingLabel* keywordLabel;  // 标签3: shows what fits, whole in its tooltip
    QComboBox* lengthSelector;   // 组合框1
  };

  explicit WidgetFields(const Widgets& widgets) : w_(widgets) {}
  WidgetFields(const WidgetFields&) = delete;
  WidgetFields& operator=(const WidgetFields&) = delete;

  // Engine side. Read drops any U+0000 the widget holds (engine text never
  // holds a zero byte) and makes every line break CR LF; Replace turns CR LF
  // back into "\n" and shows bytes that are not valid GB18030 as U+FFFD.
  engine::Text Read(engine::Field field) const override;
  void Replace(engine::Field field, const engine::Text& text) override;
  int LengthIndex() const override;

  // Window side: the same fields in Qt's own text, unconverted, for the
  // window's commands (clear, load a sample, open a file).
  QString text(engine::Field field) const;
  void setText(engine::Field field, const QString& text);
  // As setText, but a box takes the new text as an edit the user can undo
  // (Ctrl+Z brings the old text back); labels have no undo and are set.
  void replaceUndoably(engine::Field field, const QString& text);

 private:
  Widgets w_;
};

}  // namespace qilvo::app

#endif  // QILVO_APP_WIDGET_FIELDS_H_
