// tests/app/window_use_test.cc: the window in everyday use: the keyboard
// (Ctrl+Enter, Tab, Ctrl+Tab, Enter on a button, Esc), the keyword line and
// length selector that must stay readable, the faces the boxes draw with,
// Qt's menus in Chinese, and the article and headline boxes, which every
// command that is not meant to change them leaves byte for byte as they were.
// Runs without a display (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QMenu>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/app_setup.h"
#include "app/eliding_label.h"
#include "app/main_window.h"
#include "engine/session/fields.h"
#include "tests/app/window_controls.h"
#include "tests/app/window_helpers.h"
#include "tests/testing/testing.h"

namespace {

using qilvo::app::MainWindow;
using qilvo::app::testing::AnswerFileDialog;
using qilvo::app::testing::FindControls;
using qilvo::app::testing::TakeMessages;
using qilvo::app::testing::WindowControls;

// Which face draws each piece of `text` in `font`: a family per glyph run.
QStringList FacesDrawing(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
  return faces;
}

bool DrawsChinese(const QString& family) {
  return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

// Counts and blocks attempts to close the window: a close ends the process.
class CloseCatcher : public QObject {
 public:
  explicit CloseCatcher(QWidget* window) { window->installEventFilter(this); }
  int closes = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    ++closes;
    return true;
  }
};

}  // namespace

class WindowUseTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void ctrlEnterStartsRun_data();
  void ctrlEnterStartsRun();
  void shortcutsOffDuringRun();
  void tabMovesThroughControls();
  void ctrlTabTypesTab();
  void enterPressesButton();
  void escapeChangesNothing();

  void noLanguageNotice_data();
  void noLanguageNotice();
  void keywordLineElides();
  void lengthSelectorReadable();

  void facesForEachScript_data();
  void facesForEachScript();
  void menusInChinese();

  void boxesUntouched_data();
  void boxesUntouched();

 private:
  std::unique_ptr<MainWindow> window_;
  WindowControls ui_;
};

void WindowUseTest::init() {
  window_ = std::make_unique<MainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  window_->activateWindow();
  ui_ = FindControls(*window_);
  QVERIFY(ui_.complete());
}

void WindowUseTest::cleanup() {
  if (window_) TakeMessages(*window_);
  window_.reset();
}

void WindowUseTest::ctrlEnterStartsRun_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("focus");  // where the keys are pressed
  QTest::newRow("Ctrl+Return in the article") << int(Qt::Key_Return) << QStringLiteral("内容框");
  QTest::newRow("Ctrl+Enter (keypad) in the article") << int(Qt::Key_Enter) << QStringLiteral("内容框");
  QTest::newRow("Ctrl+Return in the headline") << int(Qt::Key_Return) << QStringLiteral("标题框");
  QTest::newRow("Ctrl+Return on 按钮1") << int(Qt::Key_Return) << QStringLiteral("按钮1");
}

// Ctrl+Enter runs from any control, and adds no line break to the box.
void WindowUseTest::ctrlEnterStartsRun() {
  QFETCH(int, key);
  QFETCH(QString, focus);
  const QString article = ui_.content->toPlainText();
  QWidget* target = window_->findChild<QWidget*>(focus);
  target->setFocus();
  const Qt::KeyboardModifiers modifiers =
      key == Qt::Key_Enter ? Qt::ControlModifier | Qt::KeypadModifier : Qt::ControlModifier;

  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);

  QVERIFY(!ui_.summary->toPlainText().isEmpty());
  QVERIFY2(ui_.status->text().startsWith(QStringLiteral("原文1124字")), qPrintable(ui_.status->text()));
  QCOMPARE(ui_.content->toPlainText(), article);
}

// While a run lets Qt handle events, the shortcuts are as dead as the
// buttons: Ctrl+Enter starts no second run, Ctrl+O and Ctrl+S open no dialog.
void WindowUseTest::shortcutsOffDuringRun() {
  qilvo::engine::Session& session = window_->session();
  const std::function<void()> pump = session.PumpEvents;
  int pumps = 0, depth = 0, deepest = 0;
  QStringList enabled;
  session.PumpEvents = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    if (pumps++ == 0) {
      for (const QAction* action : window_->actions())
        if (action->isEnabled()) enabled << action->shortcut().toString();
      AnswerFileDialog(QString());  // would cancel a dialog, were one opened
      QTest::keyClick(ui_.content, Qt::Key_Return, Qt::ControlModifier);
      QTest::keyClick(ui_.content, Qt::Key_O, Qt::ControlModifier);
      QTest::keyClick(ui_.content, Qt::Key_S, Qt::ControlModifier);
    }
    pump();
    --depth;
  };
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  session.PumpEvents = pump;

  QVERIFY(pumps > 0);
  QCOMPARE(deepest, 1);  // no run inside the run
  QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(u' ')));
  for (const QAction* action : window_->actions()) QVERIFY(action->isEnabled());
}

// Tab goes through every control that takes input, in reading order, and
// out of the multi-line boxes too; Shift+Tab goes back.
void WindowUseTest::tabMovesThroughControls() {
  const QStringList order{QStringLiteral("标题框"), QStringLiteral("按钮1"), QStringLiteral("组合框1"),
                          QStringLiteral("摘要"),   QStringLiteral("内容框"), QStringLiteral("按钮2"),
                          QStringLiteral("按钮3"),  QStringLiteral("编辑框1")};
  ui_.title->setFocus();
  QStringList forward{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(forward, order + QStringList{order.constFirst()});  // and round again

  QStringList backward{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward << QApplication::focusWidget()->objectName();
  }
  QStringList reversed(order.crbegin(), order.crend());
  QCOMPARE(backward, QStringList{order.constFirst()} + reversed);
}

void WindowUseTest::ctrlTabTypesTab() {
  for (QPlainTextEdit* box : {ui_.content, ui_.summary}) {
    box->setPlainText(QStringLiteral("ab"));
    box->setFocus();
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(1);
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), QStringLiteral("a\tb"));
    QCOMPARE(QApplication::focusWidget(), box);
  }
}

void WindowUseTest::enterPressesButton() {
  ui_.sampleThree->setFocus();
  QTest::keyClick(ui_.sampleThree, Qt::Key_Return);
  const QString article = ui_.content->toPlainText();
  QVERIFY2(!article.isEmpty() && !article.contains(QStringLiteral("的")), "sample three is English");
  ui_.start->setFocus();
  QTest::keyClick(ui_.start, Qt::Key_Space);
  QVERIFY2(ui_.status->text().startsWith(QStringLiteral("原文2385字")), qPrintable(ui_.status->text()));
}

// Esc in any control closes nothing and changes nothing.
void WindowUseTest::escapeChangesNothing() {
  const CloseCatcher closes(window_.get());
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  const auto state = [this] {
    return QStringList{ui_.title->text(), ui_.content->toPlainText(), ui_.summary->toPlainText(),
                       ui_.status->text(), ui_.keyword->text(), QString::number(ui_.length->currentIndex())};
  };
  const QStringList before = state();
  for (QWidget* widget : {static_cast<QWidget*>(ui_.title), static_cast<QWidget*>(ui_.clear),
                          static_cast<QWidget*>(ui_.length), static_cast<QWidget*>(ui_.start),
                          static_cast<QWidget*>(ui_.content), static_cast<QWidget*>(ui_.sampleTwo),
                          static_cast<QWidget*>(ui_.sampleThree), static_cast<QWidget*>(ui_.summary),
                          static_cast<QWidget*>(window_.get())}) {
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape);
    QCOMPARE(state(), before);
  }
  QCOMPARE(closes.closes, 0);
  QVERIFY(window_->isVisible());
}

// Nothing to summarise: the summary and the keyword line go empty and 标签2
// says why; the next run writes its status line as always.
void WindowUseTest::noLanguageNotice_data() {
  QTest::addColumn<QString>("article");
  QTest::addColumn<QString>("notice");
  const QString neither = QStringLiteral("未识别出中文或英文");
  const QString empty = QStringLiteral("请先粘贴或打开文章");
  QTest::newRow("empty box") << QString() << empty;
  QTest::newRow("only blanks and breaks") << QStringLiteral("  \n\t\n ") << empty;
  QTest::newRow("digits and marks") << QStringLiteral("2024，。！？ 12:30 (+5%)") << neither;
  QTest::newRow("Chinese without 的") << QStringLiteral("今天下雨了。明天天晴。") << neither;
  QTest::newRow("English without t-h-e") << QStringLiteral("Big news today: a bridge will close.") << neither;
}

void WindowUseTest::noLanguageNotice() {
  QFETCH(QString, article);
  QFETCH(QString, notice);
  QTest::mouseClick(ui_.start, Qt::LeftButton);  // a real run's lines first
  QVERIFY(!ui_.keyword->text().isEmpty());
  const QString title = ui_.title->text();
  ui_.content->setPlainText(article);

  QTest::mouseClick(ui_.start, Qt::LeftButton);

  QVERIFY(ui_.summary->toPlainText().isEmpty());
  QVERIFY(ui_.keyword->text().isEmpty());
  QCOMPARE(ui_.status->text(), notice);
  QCOMPARE(ui_.content->toPlainText(), article);
  QCOMPARE(ui_.title->text(), title);

  QTest::mouseClick(ui_.sampleThree, Qt::LeftButton);
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  QVERIFY2(ui_.status->text().startsWith(QStringLiteral("原文2385字")), qPrintable(ui_.status->text()));
}

// A keyword line too long for the label ends in "…" before the contact
// line starts, and the label's tooltip holds it whole; the engine still
// reads back the whole line.
void WindowUseTest::keywordLineElides() {
  auto* label = qobject_cast<qilvo::app::ElidingLabel*>(ui_.keyword);
  QVERIFY(label);
  qilvo::engine::Fields& fields = window_->session().fields;
  const QString longLine = QStringLiteral("关键词： 智慧灌溉系统数据实时上传平台建设 猕猴桃种植面积与亩产增收对比统计 "
                                          "县农业农村局长周建平介绍传统灌溉方式 ");
  const QString shortLine = QStringLiteral("关键词： 灌溉 果园 岚溪县 ");
  const int room = ui_.contact->x() - ui_.keyword->x();  // where the contact line starts

  fields.Replace(qilvo::engine::Field::kKeywordLabel, qilvo::engine::testing::Gbk(longLine.toStdString()));
  QCOMPARE(label->text(), longLine);
  QCOMPARE(label->toolTip(), longLine);
  QVERIFY2(label->shownText().endsWith(QChar(0x2026)), qPrintable(label->shownText()));
  QVERIFY(longLine.startsWith(label->shownText().chopped(1)));
  QVERIFY2(label->fontMetrics().horizontalAdvance(label->shownText()) <= room,
           qPrintable(QString::number(label->fontMetrics().horizontalAdvance(label->shownText()))));
  QCOMPARE(fields.Read(qilvo::engine::Field::kKeywordLabel), qilvo::engine::testing::Gbk(longLine.toStdString()));

  fields.Replace(qilvo::engine::Field::kKeywordLabel, qilvo::engine::testing::Gbk(shortLine.toStdString()));
  QCOMPARE(label->shownText(), shortLine);
  QCOMPARE(label->toolTip(), shortLine);
  QCOMPARE(ui_.keyword->geometry(), QRect(9, 497, 471, 24));
  // The pointer over the line finds the label, so hovering shows the tooltip.
  QCOMPARE(window_->childAt(QPoint(100, 509)), ui_.keyword);
}

// The closed selector shows each entry whole, and its tooltip names the
// entry chosen; its place and size stay.
void WindowUseTest::lengthSelectorReadable() {
  QStyleOptionComboBox option;
  option.initFrom(ui_.length);
  const int room =
      ui_.length->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, ui_.length).width();
  for (int i = 0; i < ui_.length->count(); ++i) {
    ui_.length->setCurrentIndex(i);
    QCOMPARE(ui_.length->toolTip(), ui_.length->itemText(i));
    const int width = ui_.length->fontMetrics().horizontalAdvance(ui_.length->itemText(i));
    QVERIFY2(width <= room, qPrintable(QStringLiteral("%1 px in %2").arg(width).arg(room)));
  }
  QVERIFY(ui_.length->font().pixelSize() >= 9);
  QCOMPARE(ui_.length->geometry(), QRect(522, 10, 86, 20));
}

// Letters and digits come from a Latin face, Chinese from a Chinese one,
// in the summary box (宋体's stand-ins) and in the article box; 𠮷 is drawn.
void WindowUseTest::facesForEachScript_data() {
  QTest::addColumn<QString>("box");
  QTest::newRow("编辑框1") << QStringLiteral("编辑框1");
  QTest::newRow("内容框") << QStringLiteral("内容框");
  QTest::newRow("标题框") << QStringLiteral("标题框");
}

void WindowUseTest::facesForEachScript() {
  QFETCH(QString, box);
  const QFont font = window_->findChild<QWidget*>(box)->font();
  const QStringList latin = FacesDrawing(QStringLiteral("council 1l 2023"), font);
  const QStringList chinese = FacesDrawing(QStringLiteral("猕猴桃种植面积"), font);
  QCOMPARE(latin.size(), 1);
  QCOMPARE(chinese.size(), 1);
  QVERIFY2(chinese[0] != latin[0], qPrintable(latin[0]));
  QVERIFY2(DrawsChinese(chinese[0]), qPrintable(chinese[0]));
  // A Chinese face's own Latin letters are what the Latin face is there to avoid.
  QVERIFY2(!DrawsChinese(latin[0]), qPrintable(latin[0]));

  // 𠮷 lies beyond the 16-bit range; glyph 0 would be the empty box.
  QTextLayout rare(QStringLiteral("𠮷"), font);
  rare.beginLayout();
  rare.createLine();
  rare.endLayout();
  const QList<QGlyphRun> runs = rare.glyphRuns();
  QVERIFY(runs.size() == 1 && runs[0].glyphIndexes().size() == 1);
  QVERIFY2(runs[0].glyphIndexes()[0] != 0, qPrintable(runs[0].rawFont().familyName()));

  if (box == QLatin1String("编辑框1")) {
    QCOMPARE(font.pixelSize(), 14);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY2(font.families().contains(QStringLiteral("宋体")), qPrintable(font.families().join(u'|')));
  }
}

// Qt's own menus and dialogs speak Chinese, as the window does.
void WindowUseTest::menusInChinese() {
  std::unique_ptr<QMenu> menu(ui_.content->createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  const QRegularExpression han(QStringLiteral("\\p{Han}"));
  for (const QString& text : texts) QVERIFY2(text.contains(han), qPrintable(texts.join(u'|')));

  QFileDialog dialog(window_.get());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QStringList buttons;
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (!button->text().isEmpty()) buttons << button->text();
  QVERIFY(!buttons.isEmpty());
  for (const QString& text : buttons) QVERIFY2(text.contains(han), qPrintable(buttons.join(u'|')));
}

// Every command that is not meant to change 内容框 or 标题框 leaves their
// texts exactly as they were, characters outside GBK, line breaks, tabs and
// trailing blanks included, and their undo histories too.
void WindowUseTest::boxesUntouched_data() {
  QTest::addColumn<QString>("word");  // makes the article Chinese, English or neither
  QTest::newRow("Chinese article") << QStringLiteral("的");
  QTest::newRow("English article") << QStringLiteral("the");
  QTest::newRow("neither language") << QStringLiteral("之");
}

void WindowUseTest::boxesUntouched() {
  QFETCH(QString, word);
  QTemporaryDir folder;
  QFile binary(folder.filePath(QStringLiteral("data.bin")));
  QVERIFY(binary.open(QIODevice::WriteOnly) && binary.write(QByteArray("\0\1", 2)) == 2);
  binary.close();
  const CloseCatcher closes(window_.get());

  ui_.title->setText(QStringLiteral("标题%1 Headline 😀𠀀 ½  ").arg(word));
  ui_.content->setPlainText(QStringLiteral("今天%1头条：Markets rally 😀 𠀀 café ½ ₩\r\n"
                                           "after CR LF\nafter LF\rafter CR\u2028after LS\ttab, two blanks  ")
                                .arg(word));
  const QByteArray title = ui_.title->text().toUtf8();
  const QByteArray content = ui_.content->toPlainText().toUtf8();
  const int revision = ui_.content->document()->revision();
  ui_.title->setModified(true);

  const auto press = [](QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    widget->setFocus();
    QTest::keyClick(widget, key, modifiers);
  };
  struct Command {
    const char* what;
    std::function<void()> run;
  };
  const Command commands[] = {
      {"开始摘要", [&] { QTest::mouseClick(ui_.start, Qt::LeftButton); }},
      {"Ctrl+Enter", [&] { press(ui_.content, Qt::Key_Return, Qt::ControlModifier); }},
      {"another length", [&] { ui_.length->setCurrentIndex(2); QTest::mouseClick(ui_.start, Qt::LeftButton); }},
      {"Ctrl+S", [&] { AnswerFileDialog(folder.filePath(QStringLiteral("out.txt"))); press(ui_.content, Qt::Key_S, Qt::ControlModifier); }},
      {"Ctrl+S cancelled", [&] { AnswerFileDialog(QString()); press(ui_.title, Qt::Key_S, Qt::ControlModifier); }},
      {"Ctrl+O cancelled", [&] { AnswerFileDialog(QString()); press(ui_.content, Qt::Key_O, Qt::ControlModifier); }},
      {"binary file refused", [&] { window_->openFile(binary.fileName()); TakeMessages(*window_); }},
      {"copy the result", [&] {
         QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), ui_.summary->viewport()->mapToGlobal(QPoint(10, 10)));
         QApplication::sendEvent(ui_.summary->viewport(), &event);
         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
         if (menu) {
           if (auto* copy = menu->findChild<QAction*>(QStringLiteral("copyResult"))) copy->trigger();
           menu->close();
         }
       }},
      {"Tab round the window", [&] {
         ui_.title->setFocus();
         for (int i = 0; i < 9; ++i) QTest::keyClick(window_->focusWidget(), Qt::Key_Tab);
       }},
      {"Esc in the boxes", [&] { press(ui_.content, Qt::Key_Escape); press(ui_.title, Qt::Key_Escape); }},
      {"typing in the summary box", [&] { press(ui_.summary, Qt::Key_Tab, Qt::ControlModifier); QTest::keyClicks(ui_.summary, QStringLiteral("x")); }},
  };
  for (const Command& command : commands) {
    command.run();
    QVERIFY2(ui_.title->text().toUtf8() == title, command.what);
    QVERIFY2(ui_.content->toPlainText().toUtf8() == content, command.what);
    QVERIFY2(ui_.content->document()->revision() == revision, command.what);
    QVERIFY2(ui_.title->isModified(), command.what);
  }
  QCOMPARE(closes.closes, 0);
}

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (!qilvo::app::SetUpApplication(app)) qWarning("Qt's Chinese translations are not installed");
  WindowUseTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_use_test.moc"
