// app/widget_fields.cc: converting the window's fields for the engine.
#include "app/widget_fields.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <string_view>

#include "app/eliding_label.h"
#include "app/utf8_text.h"

#include "engine/encoding/encoding.h"

namespace qilvo::app {

using engine::Field;
using engine::FromUtf8;
using engine::Text;
using engine::ToUtf8;

Text WidgetFields::Read(Field field) const {
  QString text = this->text(field);
  // A pasted U+0000 is the one thing a Qt string holds that engine text
  // cannot; it carries no meaning for a summary, so the copy goes without it.
  text.remove(QChar(u'\0'));
  // toUtf8 writes a lone surrogate as '?', so the bytes are valid UTF-8.
  const QByteArray utf8 = text.toUtf8();
  Text out;
  if (!FromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), &out).ok()) {
    // Cannot happen with the input above; the engine then sees an empty
    // field, which every stage handles.
    return Text();
  }
  return out;
}

void WidgetFields::Replace(Field field, const Text& text) {
  setText(field, Utf8Text(ToUtf8(text)));
}

int WidgetFields::LengthIndex() const { return w_.lengthSelector->currentIndex(); }

QString WidgetFields::text(Field field) const {
  switch (field) {
    case Field::kContentBox: return w_.contentBox->toPlainText();
    case Field::kTitleBox: return w_.titleBox->text();
    case Field::kSummaryBox: return w_.summaryBox->toPlainText();
    case Field::kStatusLabel: return w_.statusLabel->text();
    case Field::kKeywordLabel: return w_.keywordLabel->text();
  }
  return QString();
}

void WidgetFields::setText(Field field, const QString& text) {
  switch (field) {
    case Field::kContentBox: w_.contentBox->setPlainText(text); return;
    case Field::kTitleBox: w_.titleBox->setText(text); return;
    case Field::kSummaryBox: w_.summaryBox->setPlainText(text); return;
    case Field::kStatusLabel: w_.statusLabel->setText(text); return;
    case Field::kKeywordLabel: w_.keywordLabel->setFullText(text); return;
  }
}

namespace {

// The whole text of `box` replaced in one edit block: one Ctrl+Z undoes it.
void ReplaceUndoably(QPlainTextEdit* box, const QString& text) {
  if (box->toPlainText() == text) return;  // nothing to undo
  QTextCursor cursor(box->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
  // The view and the caret go back to the start, as after setPlainText.
  cursor.movePosition(QTextCursor::Start);
  box->setTextCursor(cursor);
}

void ReplaceUndoably(QLineEdit* box, const QString& text) {
  if (box->text() == text) return;
  box->selectAll();
  box->insert(text);  // an edit, unlike setText, which forgets the history
}

}  // namespace

void WidgetFields::replaceUndoably(Field field, const QString& text) {
  switch (field) {
    case Field::kContentBox: ReplaceUndoably(w_.contentBox, text); return;
    case Field::kTitleBox: ReplaceUndoably(w_.titleBox, text); return;
    case Field::kSummaryBox: ReplaceUndoably(w_.summaryBox, text); return;
    case Field::kStatusLabel:
    case Field::kKeywordLabel: setText(field, text); return;
  }
}

}  // namespace qilvo::app
