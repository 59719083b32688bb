// tests/app/window_helpers.h: what the window's tests share beyond finding
// the controls: answering the file dialogs and reading the message boxes
// that the window opens, drops, the texts of its boxes as a snapshot, files
// to open and typing to keep.
#ifndef QILVO_TESTS_APP_WINDOW_HELPERS_H_
#define QILVO_TESTS_APP_WINDOW_HELPERS_H_

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "tests/app/window_controls.h"

namespace qilvo::app::testing {

// Answers the next modal file dialog with `path`, or cancels it when `path`
// is empty. Call before the key or call that opens the dialog.
inline void AnswerFileDialog(const QString& path) {
  QTimer::singleShot(0, [path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;  // the test sees that nothing was opened or saved
    if (path.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(path);
      QMetaObject::invokeMethod(dialog, "accept");  // as the 打开 or 保存 button does
    }
  });
}

// Drops `data` on `target` as another program would: enter, move, drop.
inline void DropData(QWidget* target, const QMimeData& data) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return;  // as a real drag, which ends without a drop
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// Drops `urls` on `target` as a file manager or a browser would.
inline void DropUrls(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  DropData(target, data);
}

// The texts of the message boxes the window has open, which are then closed.
inline QStringList TakeMessages(QWidget& window) {
  QStringList texts;
  for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
    texts << box->text();
    box->close();
    delete box;
  }
  return texts;
}

// The texts of the three boxes, to compare before and after.
struct BoxTexts {
  QString title, content, summary;
  bool operator==(const BoxTexts&) const = default;
};

inline BoxTexts TextsOf(const WindowControls& ui) {
  return {ui.title->text(), ui.content->toPlainText(), ui.summary->toPlainText()};
}

// Writes `bytes` to a file named `name` in `folder`: its path, or
// "<unwritten>", which no test opens.
inline QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QStringLiteral("<unwritten>");
  return path;
}

// Puts typed-looking texts in the three boxes, with an undo history.
inline void TypeIntoBoxes(const WindowControls& ui) {
  ui.title->clear();
  QTest::keyClicks(ui.title, QStringLiteral("my headline"));
  ui.content->clear();
  QTest::keyClicks(ui.content, QStringLiteral("typed article"));
  ui.summary->clear();
  QTest::keyClicks(ui.summary, QStringLiteral("typed summary"));
}

}  // namespace qilvo::app::testing

#endif  // QILVO_TESTS_APP_WINDOW_HELPERS_H_
