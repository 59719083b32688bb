// tests/app/window_files_test.cc: articles coming into the window from files
// (Ctrl+O, a drop, the command line), the result going out (Ctrl+S, the
// summary box's menu), and Ctrl+Z after every command that replaces what a
// box holds. Runs without a display (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_setup.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "app/text_file.h"
#include "qilvo/qilvo.h"
#include "tests/app/window_controls.h"
#include "tests/app/window_helpers.h"

namespace {

using qilvo::app::MainWindow;
using qilvo::app::testing::AnswerFileDialog;
using qilvo::app::testing::BoxTexts;
using qilvo::app::testing::DropUrls;
using qilvo::app::testing::FindControls;
using qilvo::app::testing::TakeMessages;
using qilvo::app::testing::TextsOf;
using qilvo::app::testing::TypeIntoBoxes;
using qilvo::app::testing::WindowControls;
using qilvo::app::testing::WriteFile;

// An article with what files make hard: characters outside GBK, a rare one
// beyond the 16-bit range, letters that look alike, and two line breaks.
const QString kArticle = QStringLiteral("今天的新闻：Council 1l 𠮷 café ½。\n第二段的内容。\n\n第三段 the end.\n");

QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
  for (const QChar c : text) {
    const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
    bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
  }
  return bytes;
}

QByteArray Gb18030(const QString& text) { return QByteArray::fromStdString(qilvo::EncodeGb18030(text.toStdString())); }

}  // namespace

class WindowFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void openFile_data();
  void openFile();
  void refusedFile_data();
  void refusedFile();
  void dropFile_data();
  void dropFile();
  void dropRefused();
  void ctrlOOpens();

  void undoAfterCommand_data();
  void undoAfterCommand();

  void saveResult();
  void ctrlSSaves();
  void saveRefused();
  void saveWithoutSummary_data();
  void saveWithoutSummary();
  void saveKeepsTheRunsLines();
  void summaryMenuCopiesResult();

  void startUpArgument();
  void startUpRefusedFile();
  void commandLine_data();
  void commandLine();

 private:

  QTemporaryDir folder_;
  std::unique_ptr<MainWindow> window_;
  WindowControls ui_;
};

void WindowFilesTest::init() {
  QVERIFY(folder_.isValid());
  window_ = std::make_unique<MainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  ui_ = FindControls(*window_);
  QVERIFY(ui_.complete());
}

void WindowFilesTest::cleanup() {
  if (window_) TakeMessages(*window_);
  window_.reset();
}

// Each encoding that --encoding auto reads comes out as the same text.
void WindowFilesTest::openFile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");  // what 内容框 then holds
  const QByteArray utf8 = kArticle.toUtf8();
  QTest::newRow("UTF-8") << utf8 << kArticle;
  QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + utf8 << kArticle;
  QTest::newRow("GBK (GB18030)") << Gb18030(kArticle) << kArticle;
  QTest::newRow("UTF-16 LE with BOM") << Utf16(kArticle, false) << kArticle;
  QTest::newRow("UTF-16 BE with BOM") << Utf16(kArticle, true) << kArticle;
  QTest::newRow("CR LF line breaks") << QString(kArticle).replace(u'\n', QStringLiteral("\r\n")).toUtf8() << kArticle;
  QTest::newRow("empty file") << QByteArray() << QString();
  // The file's mark goes once; a U+FEFF after it is text.
  const QString feff(QChar(0xFEFF));
  QTest::newRow("UTF-8 with two BOMs") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + utf8 << feff + kArticle;
  QTest::newRow("UTF-16 LE with two BOMs") << Utf16(feff + kArticle, false) << feff + kArticle;
}

void WindowFilesTest::openFile() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  const QString path = WriteFile(folder_, QStringLiteral("article.txt"), bytes);

  QVERIFY(window_->openFile(path));

  QCOMPARE(ui_.content->toPlainText(), text);
  QVERIFY(ui_.title->text().isEmpty());    // the old headline belongs to the old article
  QVERIFY(ui_.summary->toPlainText().isEmpty());
  QVERIFY(TakeMessages(*window_).isEmpty());
}

// A file that is not text, or cannot be read: a message names the file and
// the reason, and no box changes, nor its undo history.
void WindowFilesTest::refusedFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");  // null: the file is not written
  QTest::addColumn<QString>("reason");    // part of the message
  // Positions count as people count: the NUL at offset 8 is the ninth byte.
  QTest::newRow("binary, with NUL bytes") << QStringLiteral("picture.png")
                                          << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                                          << QStringLiteral("第 9 字节是 NUL");
  QTest::newRow("UTF-16 with a lone surrogate") << QStringLiteral("broken16.txt")
                                                << QByteArray("\xFF\xFE" "a\0" "\x00\xD8" "b\0", 8)
                                                << QStringLiteral("第 5 字节不是有效的 UTF-16");
  QTest::newRow("UTF-8 with its mark, then a stray byte") << QStringLiteral("broken8.txt")
                                                          << QByteArray("\xEF\xBB\xBF" "ab\x80")
                                                          << QStringLiteral("第 6 字节不是有效的 UTF-8");
  QTest::newRow("valid in neither encoding") << QStringLiteral("broken.txt") << QByteArray("abc\x80\xFF\xFE")
                                             << QStringLiteral("既不是 UTF-8 也不是 GB18030（第 4 字节无法读取）");
  QTest::newRow("UTF-16 with a NUL character") << QStringLiteral("nul16.txt") << QByteArray("\xFF\xFE" "a\0\0\0", 6)
                                               << QStringLiteral("NUL");
  QTest::newRow("missing") << QStringLiteral("gone.txt") << QByteArray() << QStringLiteral("文件不存在");
  QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray() << QStringLiteral("文件夹");
  QTest::newRow("too large") << QStringLiteral("huge.txt") << QByteArray() << QStringLiteral("文件太大");
}

void WindowFilesTest::refusedFile() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  QString path = folder_.filePath(name);
  if (!bytes.isNull()) path = WriteFile(folder_, name, bytes);
  if (name == QLatin1String("folder")) QVERIFY(QDir(folder_.path()).mkdir(name));
  if (name == QLatin1String("huge.txt")) {
    QFile huge(path);  // sparse: costs no disk
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qilvo::app::kMaxArticleFileBytes + 1));
  }
  TypeIntoBoxes(ui_);
  const BoxTexts before = TextsOf(ui_);
  const int revision = ui_.content->document()->revision();

  QVERIFY(!window_->openFile(path));

  QVERIFY(TextsOf(ui_) == before);
  QCOMPARE(ui_.content->document()->revision(), revision);
  const QStringList messages = TakeMessages(*window_);
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(QDir::toNativeSeparators(path)), qPrintable(messages[0]));
  QVERIFY2(messages[0].contains(reason), qPrintable(messages[0]));
}

// A file dropped on the article box, the headline box, the summary box or
// anywhere else on the window loads into the article box.
void WindowFilesTest::dropFile_data() {
  QTest::addColumn<QString>("target");  // objectName, or empty for the window
  QTest::newRow("article box") << QStringLiteral("内容框");
  QTest::newRow("headline box") << QStringLiteral("标题框");
  QTest::newRow("summary box") << QStringLiteral("编辑框1");
  QTest::newRow("a button") << QStringLiteral("按钮2");
  QTest::newRow("the window") << QString();
}

void WindowFilesTest::dropFile() {
  QFETCH(QString, target);
  const QString path = WriteFile(folder_, QStringLiteral("dropped.txt"), Gb18030(kArticle));
  QWidget* widget = target.isEmpty() ? window_.get() : window_->findChild<QWidget*>(target);
  QVERIFY(widget);
  if (auto* box = qobject_cast<QAbstractScrollArea*>(widget)) widget = box->viewport();

  DropUrls(widget, {QUrl::fromLocalFile(path)});

  QCOMPARE(ui_.content->toPlainText(), kArticle);
  QVERIFY(ui_.title->text().isEmpty());
  QVERIFY(TakeMessages(*window_).isEmpty());
}

// A binary file, two files at once, or an address other than a web page's: a message, and every
// box as it was; the file's name never ends up typed into a box.
void WindowFilesTest::dropRefused() {
  const QUrl binary = QUrl::fromLocalFile(WriteFile(folder_, QStringLiteral("data.bin"), QByteArray("\0\1\2\3", 4)));
  const QUrl text = QUrl::fromLocalFile(WriteFile(folder_, QStringLiteral("a.txt"), kArticle.toUtf8()));
  struct Case {
    const char* why;
    QList<QUrl> urls;
    QString reason;
  };
  const Case cases[] = {
      {"binary file", {binary}, QStringLiteral("不是文本文件")},
      {"two files", {text, text}, QStringLiteral("一次只能打开一个文件")},
      // http and https links are fetched (window_pages_test); no other scheme.
      {"an ftp address", {QUrl(QStringLiteral("ftp://example.org/news.txt"))}, QStringLiteral("只能打开本机上的文件")},
  };
  TypeIntoBoxes(ui_);
  const BoxTexts before = TextsOf(ui_);
  for (const Case& c : cases) {
    for (QWidget* target : {static_cast<QWidget*>(window_.get()), ui_.content->viewport(),
                            static_cast<QWidget*>(ui_.title)}) {
      DropUrls(target, c.urls);
      QVERIFY2(TextsOf(ui_) == before, c.why);
      const QStringList messages = TakeMessages(*window_);
      QVERIFY2(messages.size() == 1 && messages[0].contains(c.reason), qPrintable(messages.join(u'|')));
    }
  }
}

void WindowFilesTest::ctrlOOpens() {
  const QString path = WriteFile(folder_, QStringLiteral("opened.txt"), Utf16(kArticle, false));
  AnswerFileDialog(path);
  QTest::keyClick(ui_.content, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(ui_.content->toPlainText(), kArticle);

  // Cancelled: nothing changes.
  const BoxTexts before = TextsOf(ui_);
  AnswerFileDialog(QString());
  QTest::keyClick(ui_.title, Qt::Key_O, Qt::ControlModifier);
  QVERIFY(TextsOf(ui_) == before);
}

// Every command that replaces a box's text does it as an edit: Ctrl+Z in
// that box brings back exactly what was there, and Ctrl+Shift+Z (redo) the
// command's text again.
void WindowFilesTest::undoAfterCommand_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("清空") << QStringLiteral("按钮1");
  QTest::newRow("例文二") << QStringLiteral("按钮2");
  QTest::newRow("例文三") << QStringLiteral("按钮3");
  QTest::newRow("open a file") << QStringLiteral("open");
  QTest::newRow("drop a file") << QStringLiteral("drop");
}

void WindowFilesTest::undoAfterCommand() {
  QFETCH(QString, command);
  const QString path = WriteFile(folder_, QStringLiteral("article.txt"), kArticle.toUtf8());
  TypeIntoBoxes(ui_);
  const BoxTexts before = TextsOf(ui_);

  if (command == QLatin1String("open")) {
    QVERIFY(window_->openFile(path));
  } else if (command == QLatin1String("drop")) {
    DropUrls(ui_.content->viewport(), {QUrl::fromLocalFile(path)});
  } else {
    QTest::mouseClick(window_->findChild<QPushButton*>(command), Qt::LeftButton);
  }
  const BoxTexts after = TextsOf(ui_);
  QVERIFY(after.title != before.title && after.content != before.content && after.summary != before.summary);

  QTest::keyClick(ui_.title, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(ui_.content, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(ui_.summary, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(ui_.title->text(), before.title);
  QCOMPARE(ui_.content->toPlainText(), before.content);
  QCOMPARE(ui_.summary->toPlainText(), before.summary);

  QTest::keyClick(ui_.content, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(ui_.content->toPlainText(), after.content);
}

// The saved file is the three lines the window shows, in UTF-8, each ending
// in a line break; a summary of several paragraphs keeps its breaks.
void WindowFilesTest::saveResult() {
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  ui_.summary->setPlainText(ui_.summary->toPlainText() + QStringLiteral("\n第二段 𠮷"));
  const QString path = folder_.filePath(QStringLiteral("摘要.txt"));

  QVERIFY(window_->saveResult(path));

  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray expected = (ui_.summary->toPlainText() + u'\n' + ui_.keyword->text() + u'\n' +
                               ui_.status->text() + u'\n').toUtf8();
  QCOMPARE(file.readAll(), expected);
  QVERIFY(expected.contains(QStringLiteral("\n关键词： ").toUtf8()));
  QVERIFY2(ui_.status->text().startsWith(QStringLiteral("原文1124字，摘要")), qPrintable(ui_.status->text()));
}

void WindowFilesTest::ctrlSSaves() {
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  const QString path = folder_.filePath(QStringLiteral("saved.txt"));
  AnswerFileDialog(path);
  QTest::keyClick(ui_.summary, Qt::Key_S, Qt::ControlModifier);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(file.readAll()), window_->resultText());
}

void WindowFilesTest::saveRefused() {
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  const QString path = folder_.filePath(QStringLiteral("no-such-folder/摘要.txt"));
  QVERIFY(!window_->saveResult(path));
  QVERIFY(!QFile::exists(path));
  const QStringList messages = TakeMessages(*window_);
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(QDir::toNativeSeparators(path)), qPrintable(messages[0]));
}

// With no summary in the box, Ctrl+S says so and asks for no file; saving
// by name writes nothing; copying the three lines says so too.
void WindowFilesTest::saveWithoutSummary_data() {
  QTest::addColumn<QString>("before");  // what happens before the save
  QTest::newRow("no run yet") << QString();
  QTest::newRow("a run on an empty box") << QStringLiteral("empty run");
  QTest::newRow("a run on neither language") << QStringLiteral("neither");
  QTest::newRow("清空 after a run") << QStringLiteral("按钮1");
  QTest::newRow("例文三 after a run") << QStringLiteral("按钮3");
  QTest::newRow("a file opened after a run") << QStringLiteral("open");
}

void WindowFilesTest::saveWithoutSummary() {
  QFETCH(QString, before);
  if (before == QLatin1String("empty run") || before == QLatin1String("neither")) {
    ui_.content->setPlainText(before == QLatin1String("neither") ? QStringLiteral("12345 67890") : QString());
    QTest::mouseClick(ui_.start, Qt::LeftButton);
  } else if (!before.isEmpty()) {
    QTest::mouseClick(ui_.start, Qt::LeftButton);
    if (before == QLatin1String("open")) {
      QVERIFY(window_->openFile(WriteFile(folder_, QStringLiteral("next.txt"), kArticle.toUtf8())));
    } else {
      QTest::mouseClick(window_->findChild<QPushButton*>(before), Qt::LeftButton);
    }
  }
  QVERIFY(ui_.summary->toPlainText().isEmpty());
  const QString path = folder_.filePath(QStringLiteral("nothing.txt"));

  AnswerFileDialog(path);  // would save, were a dialog opened
  QTest::keyClick(ui_.summary, Qt::Key_S, Qt::ControlModifier);
  QVERIFY(!QFile::exists(path));
  QCOMPARE(TakeMessages(*window_), QStringList{QStringLiteral("还没有摘要，请先开始摘要")});

  QVERIFY(!window_->saveResult(path));
  QVERIFY(!QFile::exists(path));
  QCOMPARE(TakeMessages(*window_).size(), 1);
  QVERIFY(window_->resultText().isEmpty());

  QApplication::clipboard()->setText(QStringLiteral("before"));
  QVERIFY(QMetaObject::invokeMethod(window_.get(), "copyResult"));  // the summary box's menu entry
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
  QCOMPARE(TakeMessages(*window_).size(), 1);
}

// A file holds the summary box with the lines of the run that made it, never
// with another run's: once the article is replaced, what comes back into the
// summary box (Ctrl+Z, typing) is not saved until the next run; an article
// edited after a run keeps its run's summary and lines together.
void WindowFilesTest::saveKeepsTheRunsLines() {
  QTest::mouseClick(ui_.start, Qt::LeftButton);  // the opening article
  const QString summary = ui_.summary->toPlainText();
  const QString lines = u'\n' + ui_.keyword->text() + u'\n' + ui_.status->text() + u'\n';
  const QString path = folder_.filePath(QStringLiteral("lines.txt"));

  // Typed into the article after the run: the run's summary and lines.
  ui_.content->insertPlainText(QStringLiteral("新的一句。"));
  QVERIFY(window_->saveResult(path));
  QFile saved(path);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(saved.readAll()), summary + lines);
  saved.close();
  QVERIFY(QFile::remove(path));

  // Another article; the old summary brought back with Ctrl+Z, the old
  // lines still showing: refused.
  QTest::mouseClick(ui_.sampleThree, Qt::LeftButton);
  QTest::keyClick(ui_.summary, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(ui_.summary->toPlainText(), summary);
  QVERIFY(!window_->saveResult(path));
  QVERIFY(!QFile::exists(path));
  QCOMPARE(TakeMessages(*window_), QStringList{QStringLiteral("摘要框里不是本文的摘要，请先开始摘要")});

  // The next run makes a summary of its own, saved with its own lines.
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  QVERIFY(window_->saveResult(path));
  QVERIFY(saved.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(saved.readAll());
  QCOMPARE(text, ui_.summary->toPlainText() + u'\n' + ui_.keyword->text() + u'\n' + ui_.status->text() + u'\n');
  QVERIFY2(text.contains(QStringLiteral("原文2385字")), qPrintable(text));
}

// The summary box's right-click menu: its own entries in Chinese, and one
// that copies the three lines.
void WindowFilesTest::summaryMenuCopiesResult() {
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  QApplication::clipboard()->clear();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), ui_.summary->viewport()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(ui_.summary->viewport(), &event);

  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu);
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  // Qt's own entries (撤销, 复制, 全选...) come in Chinese.
  QVERIFY2(texts.size() > 3 && texts.constFirst().contains(QRegularExpression(QStringLiteral("\\p{Han}"))),
           qPrintable(texts.join(u'|')));
  auto* copy = menu->findChild<QAction*>(QStringLiteral("copyResult"));
  QVERIFY(copy);
  copy->trigger();
  menu->close();

  QCOMPARE(QApplication::clipboard()->text(), window_->resultText());
  QVERIFY(window_->resultText().startsWith(ui_.summary->toPlainText() + QStringLiteral("\n关键词： ")));
}

// `qilvo FILE` opens the window with the file's article loaded.
void WindowFilesTest::startUpArgument() {
  const QString path = WriteFile(folder_, QStringLiteral("命令行.txt"), Gb18030(kArticle));
  const qilvo::app::StartUp started = qilvo::app::OpenWindow({QStringLiteral("qilvo"), path});
  QVERIFY(started.window);
  QVERIFY(started.window->isVisible());
  const WindowControls ui = FindControls(*started.window);
  QCOMPARE(ui.content->toPlainText(), kArticle);
  QVERIFY(TakeMessages(*started.window).isEmpty());
}

// A file that cannot be read still opens the window, on its opening
// article, and says why.
void WindowFilesTest::startUpRefusedFile() {
  const QString path = folder_.filePath(QStringLiteral("missing.txt"));
  const qilvo::app::StartUp started = qilvo::app::OpenWindow({QStringLiteral("qilvo"), path});
  QVERIFY(started.window);
  QCOMPARE(FindControls(*started.window).content->toPlainText(), ui_.content->toPlainText());
  const QStringList messages = TakeMessages(*started.window);
  QVERIFY2(messages.size() == 1 && messages[0].contains(path) && messages[0].contains(QStringLiteral("文件不存在")),
           qPrintable(messages.join(u'|')));
}

void WindowFilesTest::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");  // part of what is written to standard output
  QTest::addColumn<QString>("err");  // part of what is written to standard error
  QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("[FILE]") << QString();
  QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("qilvo 1.2.0")
                             << QString();
  QTest::newRow("two files") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << 2 << QString()
                             << QStringLiteral("qilvo: one file at a time");
  QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                  << QStringLiteral("bogus");
}

// Help, version and usage errors end the program without a window.
void WindowFilesTest::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);
  std::FILE* outFile = std::tmpfile();
  std::FILE* errFile = std::tmpfile();
  const qilvo::app::StartUp started =
      qilvo::app::OpenWindow(QStringList{QStringLiteral("qilvo")} + arguments, outFile, errFile);
  const auto read = [](std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return QString::fromStdString(text);
  };
  const QString outText = read(outFile), errText = read(errFile);
  QVERIFY(!started.window);
  QCOMPARE(started.exitCode, exitCode);
  // Help and version are answered before any display is needed.
  std::vector<QByteArray> bytes{QByteArrayLiteral("qilvo")};
  for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
  std::vector<const char*> argv;
  for (const QByteArray& argument : bytes) argv.push_back(argument.constData());
  QCOMPARE(qilvo::app::AsksOnlyForText(static_cast<int>(argv.size()), argv.data()), exitCode == 0);
  QVERIFY2(outText.contains(out) && (out.isEmpty() || errText.isEmpty()), qPrintable(outText));
  QVERIFY2(errText.contains(err) && (err.isEmpty() || outText.isEmpty()), qPrintable(errText));
}

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (!qilvo::app::SetUpApplication(app)) qWarning("Qt's Chinese translations are not installed");
  WindowFilesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_files_test.moc"
