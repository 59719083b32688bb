// tests/app/main_window_test.cc: the window, driven through its controls as
// a user drives it, on the real engine. Runs without a display
// (QT_QPA_PLATFORM=offscreen).
//
// Closing the window ends the process, so the close tests run this same
// program again as a child (kCloseChild names what the child does) and look
// at its exit code.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "tests/app/big_article.h"
#include "tests/app/window_controls.h"

namespace {

using qilvo::app::MainWindow;
using qilvo::app::testing::FindControls;
using qilvo::app::testing::WindowControls;

constexpr char kCloseChild[] = "QILVO_TEST_CLOSE_CHILD";
constexpr int kChildWentOn = 3;        // close() returned: the program did not end
constexpr int kChildNeverPumped = 4;  // the run never let Qt handle events
// A child closing mid-run writes this, then MonotonicMs().
constexpr char kClosingAt[] = "closing at ";

// The steady clock, which parent and child share on Linux.
qint64 MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A built-in text as its source file holds it (UTF-8, LF line breaks).
QString SampleFile(const QString& name) {
  QFile file(QStringLiteral(QILVO_SOURCE_DIR "/app/samples/") + name);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<cannot read %1>").arg(name);
  return QString::fromUtf8(file.readAll());
}

// What a control shows, whatever its kind.
QString TextOf(const QWidget* widget) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* box = qobject_cast<const QPlainTextEdit*>(widget)) return box->toPlainText();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return QStringLiteral("<no text>");
}

// The child's side of the close tests: opens the window, closes it at the
// moment `when` names, and returns kChildWentOn if it is still running.
int RunCloseChild(const QString& when) {
  MainWindow window;
  window.show();
  auto* summary = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
  auto* start = window.findChild<QPushButton*>(QStringLiteral("摘要"));
  auto* content = window.findChild<QPlainTextEdit*>(QStringLiteral("内容框"));
  if (when == QLatin1String("idle")) {
    window.close();
    return kChildWentOn;
  }
  if (when == QLatin1String("run")) {
    // Inside the run, as it empties the summary box.
    summary->setPlainText(QStringLiteral("旧摘要"));
    QObject::connect(summary, &QPlainTextEdit::textChanged, &window, [&window] { window.close(); });
    start->click();
    return kChildWentOn;
  }
  qilvo::engine::Session& session = window.session();
  const std::function<void()> pump = session.PumpEvents;
  bool pumped = false;
  if (when == QLatin1String("big")) {
    // A click on the close box halfway through the keyword passes over a
    // 10 MB article, taken at the window's next own pump.
    auto* status = window.findChild<QLabel*>(QStringLiteral("标签2"));
    content->setPlainText(qilvo::app::testing::BigChineseArticle(10 << 20));
    session.PumpEvents = [&] {
      if (!pumped && status->text() == QLatin1String("50%")) {
        pumped = true;
        std::printf("%s%lld\n", kClosingAt, static_cast<long long>(MonotonicMs()));
        std::fflush(stdout);
        QTimer::singleShot(0, &window, &QWidget::close);
      }
      pump();
    };
    start->click();
    return pumped ? kChildWentOn : kChildNeverPumped;
  }
  // As a click on the close box that waits until a stage lets Qt handle events.
  session.PumpEvents = [&] {
    pumped = true;
    QTimer::singleShot(0, &window, &QWidget::close);
    pump();
  };
  start->click();
  return pumped ? kChildWentOn : kChildNeverPumped;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  // The window as it opens.
  void windowFrame();
  void geometry_data();
  void geometry();
  void initialText_data();
  void initialText();
  void boxesAndFonts();
  void lengthSelector();

  // The three simple commands.
  void clearAll();
  void loadSample_data();
  void loadSample();

  // The start button.
  void runWithoutLanguage_data();
  void runWithoutLanguage();
  void statusLine_data();
  void statusLine();
  void commandsDisabledDuringRun_data();
  void commandsDisabledDuringRun();
  void typedTextSurvivesRun_data();
  void typedTextSurvivesRun();
  void pumpEventsIsThrottled();

  // Exit.
  void closeEndsProgram_data();
  void closeEndsProgram();

 private:
  std::unique_ptr<MainWindow> window_;
  WindowControls ui_;
};

void MainWindowTest::init() {
  window_ = std::make_unique<MainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  ui_ = FindControls(*window_);
  QVERIFY(ui_.complete());
}

void MainWindowTest::cleanup() { window_.reset(); }

void MainWindowTest::windowFrame() {
  QCOMPARE(window_->windowTitle(), QStringLiteral("Qilvov1.2"));

  // Fixed client area: the user cannot resize it.
  QCOMPARE(window_->size(), QSize(714, 521));
  QCOMPARE(window_->minimumSize(), QSize(714, 521));
  QCOMPARE(window_->maximumSize(), QSize(714, 521));

  // System menu and close box, no minimise or maximise box.
  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  QVERIFY(window_->windowIcon().availableSizes().contains(QSize(32, 32)));

  // Centred, give or take the frame.
  const QPoint offCentre =
      window_->frameGeometry().center() - window_->screen()->availableGeometry().center();
  QVERIFY2(offCentre.manhattanLength() <= 24, qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));

  // The twelve controls and nothing else (no list controls for the tables).
  QCOMPARE(window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 12);
}

void MainWindowTest::geometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("kind");
  QTest::addColumn<QRect>("place");

  const auto row = [](const char* name, const char* kind, QRect place) {
    QTest::newRow(name) << QString::fromUtf8(name) << QByteArray(kind) << place;
  };
  row("标题框", "QLineEdit", {8, 8, 288, 24});
  row("按钮1", "QPushButton", {304, 8, 48, 24});
  row("标签2", "QLabel", {360, 8, 160, 24});
  row("组合框1", "QComboBox", {522, 10, 86, 20});
  row("标签1", "QLabel", {544, 8, 56, 24});
  row("摘要", "QPushButton", {613, 8, 96, 24});
  row("内容框", "QPlainTextEdit", {8, 40, 704, 264});
  row("按钮2", "QPushButton", {8, 312, 104, 24});
  row("按钮3", "QPushButton", {144, 312, 104, 24});
  row("编辑框1", "QPlainTextEdit", {8, 344, 704, 152});
  row("标签3", "QLabel", {9, 497, 471, 24});
  row("标签4", "QLabel", {472, 496, 240, 24});
}

void MainWindowTest::geometry() {
  QFETCH(QString, name);
  QFETCH(QByteArray, kind);
  QFETCH(QRect, place);

  const QWidget* widget = window_->findChild<QWidget*>(name);
  QVERIFY(widget);
  QVERIFY2(widget->inherits(kind), widget->metaObject()->className());
  QCOMPARE(widget->parentWidget(), window_.get());  // placed in the client area
  QCOMPARE(widget->geometry(), place);
  QVERIFY(widget->isVisible());
}

void MainWindowTest::initialText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");

  const auto row = [](const char* name, const QString& text) {
    QTest::newRow(name) << QString::fromUtf8(name) << text;
  };
  row("标题框", SampleFile(QStringLiteral("default_title.txt")));
  row("按钮1", QStringLiteral("清空"));
  row("标签2", QString());
  row("标签1", QString());
  row("摘要", QStringLiteral("开始摘要"));
  row("内容框", SampleFile(QStringLiteral("default_article.txt")));
  row("按钮2", QStringLiteral("例文二 4千字"));
  row("按钮3", QStringLiteral("例文三 英文"));
  row("编辑框1", QString());
  row("标签3", QStringLiteral("关键词：  "));
}

void MainWindowTest::initialText() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  const QWidget* widget = window_->findChild<QWidget*>(name);
  QVERIFY(widget);
  QCOMPARE(TextOf(widget), text);
}

void MainWindowTest::boxesAndFonts() {
  // 编辑框1: dark red, 宋体 at 14 px, normal weight (the faces that stand in
  // for 宋体 are tested with the window's other fonts).
  QCOMPARE(ui_.summary->palette().color(QPalette::Active, QPalette::Text), QColor(128, 0, 0));
  QCOMPARE(ui_.summary->palette().color(QPalette::Inactive, QPalette::Text), QColor(128, 0, 0));
  QCOMPARE(ui_.summary->font().pixelSize(), 14);
  QCOMPARE(ui_.summary->font().weight(), QFont::Normal);
  QCOMPARE(ui_.summary->font().families().constFirst(), QStringLiteral("宋体"));

  // 标签4: Arial at 12 px, or the metric-compatible Liberation Sans.
  QCOMPARE(ui_.contact->font().pixelSize(), 12);
  const QString contactFamily = QFontInfo(ui_.contact->font()).family();
  QVERIFY2(contactFamily == QLatin1String("Arial") || contactFamily == QLatin1String("Liberation Sans"),
           qPrintable(contactFamily));
  QVERIFY(!ui_.contact->text().isEmpty());
  QVERIFY(!ui_.contact->text().contains(QLatin1Char('\n')));

  // Both multi-line boxes wrap; only 内容框 scrolls.
  QCOMPARE(ui_.content->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(ui_.summary->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(ui_.content->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(ui_.summary->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(ui_.summary->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  QVERIFY(!ui_.keyword->isEnabled());
}

void MainWindowTest::lengthSelector() {
  QStringList entries;
  for (int i = 0; i < ui_.length->count(); ++i) entries << ui_.length->itemText(i);
  QCOMPARE(entries, QStringList({QStringLiteral("<200字 英文x2"), QStringLiteral("<300字 英文x2"),
                                 QStringLiteral("<400字 英文x2"), QStringLiteral("<500字 英文x2")}));
  QCOMPARE(ui_.length->currentIndex(), 0);
  QVERIFY(!ui_.length->isEditable());

  // 标签1 lies over most of the selector; clicks there must reach the selector.
  const QWidget* hit = window_->childAt(ui_.length->geometry().center());
  QVERIFY(hit == ui_.length || ui_.length->isAncestorOf(hit));
}

void MainWindowTest::clearAll() {
  ui_.length->setCurrentIndex(2);
  ui_.summary->setPlainText(QStringLiteral("旧摘要"));
  ui_.status->setText(QStringLiteral("原文9字，摘要3字"));
  ui_.label1->setText(QStringLiteral("x"));
  const QString contact = ui_.contact->text();

  QTest::mouseClick(ui_.clear, Qt::LeftButton);

  for (const QWidget* widget : {static_cast<QWidget*>(ui_.content), static_cast<QWidget*>(ui_.summary),
                                static_cast<QWidget*>(ui_.title), static_cast<QWidget*>(ui_.label1),
                                static_cast<QWidget*>(ui_.status), static_cast<QWidget*>(ui_.keyword)}) {
    QVERIFY2(TextOf(widget).isEmpty(), qPrintable(widget->objectName()));
  }
  // Nothing else: the selector keeps its entries and its selection.
  QCOMPARE(ui_.length->currentIndex(), 2);
  QCOMPARE(ui_.length->count(), 4);
  QCOMPARE(ui_.contact->text(), contact);
}

void MainWindowTest::loadSample_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("headlineFile");
  QTest::addColumn<QString>("articleFile");
  QTest::newRow("例文二") << QStringLiteral("按钮2") << QStringLiteral("sample2_title.txt")
                          << QStringLiteral("sample2_article.txt");
  QTest::newRow("例文三") << QStringLiteral("按钮3") << QStringLiteral("sample3_title.txt")
                          << QStringLiteral("sample3_article.txt");
}

void MainWindowTest::loadSample() {
  QFETCH(QString, button);
  QFETCH(QString, headlineFile);
  QFETCH(QString, articleFile);
  ui_.length->setCurrentIndex(3);
  ui_.summary->setPlainText(QStringLiteral("旧摘要"));
  ui_.status->setText(QStringLiteral("原文9字，摘要3字"));
  ui_.keyword->setText(QStringLiteral("关键词： 旧词 "));

  QTest::mouseClick(window_->findChild<QPushButton*>(button), Qt::LeftButton);

  QCOMPARE(ui_.title->text(), SampleFile(headlineFile));
  QCOMPARE(ui_.content->toPlainText(), SampleFile(articleFile));
  QVERIFY(ui_.summary->toPlainText().isEmpty());
  // The last run's status and keyword lines stay; so does the length.
  QCOMPARE(ui_.status->text(), QStringLiteral("原文9字，摘要3字"));
  QCOMPARE(ui_.keyword->text(), QStringLiteral("关键词： 旧词 "));
  QCOMPARE(ui_.length->currentIndex(), 3);
}

void MainWindowTest::runWithoutLanguage_data() {
  QTest::addColumn<QString>("article");
  QTest::newRow("empty box") << QString();
  QTest::newRow("digits and marks") << QStringLiteral("2024，。！？ 12:30 (+5%)");
  QTest::newRow("Chinese without 的") << QStringLiteral("今天下雨了。明天天晴。");
  QTest::newRow("English without t-h-e") << QStringLiteral("Big news today: a bridge will close.");
  QTest::newRow("t-h-e apart") << QStringLiteral("t h e, T.H.E, th-e");
}

void MainWindowTest::runWithoutLanguage() {
  QFETCH(QString, article);
  ui_.content->setPlainText(article);
  ui_.summary->setPlainText(QStringLiteral("旧摘要"));
  ui_.status->setText(QStringLiteral("原文9字，摘要3字"));
  ui_.keyword->setText(QStringLiteral("关键词： 旧词 "));

  QTest::mouseClick(ui_.start, Qt::LeftButton);

  // The last run's lines give way to a notice: they would pass for this
  // run's result beside the empty summary.
  QVERIFY(ui_.summary->toPlainText().isEmpty());
  QVERIFY2(ui_.status->text() == QStringLiteral("未识别出中文或英文") ||
               ui_.status->text() == QStringLiteral("请先粘贴或打开文章"),
           qPrintable(ui_.status->text()));
  QVERIFY(ui_.keyword->text().isEmpty());
  QCOMPARE(ui_.content->toPlainText(), article);
}

// The status line counts the article as the engine receives it: GBK bytes,
// CR LF line breaks, halved for Chinese. So it also shows what the window's
// conversion hands the engine.
void MainWindowTest::statusLine_data() {
  QTest::addColumn<QString>("button");   // pressed first, if any
  QTest::addColumn<QString>("article");  // then typed in, unless null
  QTest::addColumn<int>("articleCount");

  const QString de = QStringLiteral("的");
  QTest::newRow("default article, 2,248 bytes") << QString() << QString() << 1124;
  QTest::newRow("sample two, 7,896 bytes") << QStringLiteral("按钮2") << QString() << 3948;
  QTest::newRow("sample three, English counts bytes") << QStringLiteral("按钮3") << QString() << 2385;
  QTest::newRow("line break is CR LF") << QString() << de + u'\n' + de << 3;
  QTest::newRow("U+0000 left out") << QString() << de + QChar(u'\0') + de << 2;
  QTest::newRow("lone surrogate") << QString() << de + QChar(0xD800) + de << 2;
  QTest::newRow("emoji is four bytes") << QString() << de + QStringLiteral("😀") << 3;
}

void MainWindowTest::statusLine() {
  QFETCH(QString, button);
  QFETCH(QString, article);
  QFETCH(int, articleCount);
  if (!button.isEmpty()) QTest::mouseClick(window_->findChild<QPushButton*>(button), Qt::LeftButton);
  if (!article.isNull()) ui_.content->setPlainText(article);

  QTest::mouseClick(ui_.start, Qt::LeftButton);

  const QRegularExpression expected(QStringLiteral("^原文%1字，摘要\\d+字$").arg(articleCount));
  QVERIFY2(expected.match(ui_.status->text()).hasMatch(), qPrintable(ui_.status->text()));
}

void MainWindowTest::commandsDisabledDuringRun_data() {
  QTest::addColumn<QString>("article");  // null: the default article
  QTest::newRow("Chinese") << QString();
  QTest::newRow("English") << QStringLiteral("Read the news.");
  QTest::newRow("neither language") << QStringLiteral("12345");
}

void MainWindowTest::commandsDisabledDuringRun() {
  QFETCH(QString, article);
  if (!article.isNull()) ui_.content->setPlainText(article);
  const QString articleBefore = ui_.content->toPlainText();
  ui_.summary->setPlainText(QStringLiteral("旧摘要"));

  // Look inside the run when it empties the summary box and whenever a stage
  // lets Qt handle events; the first time, also press 清空 as a user might.
  const QList<QPushButton*> commands{ui_.clear, ui_.start, ui_.sampleTwo, ui_.sampleThree};
  int looks = 0;
  QStringList problems;
  const auto look = [&] {
    const auto problem = [&](const QString& what) {
      if (!problems.contains(what)) problems << what;
    };
    for (const QPushButton* button : commands)
      if (button->isEnabled()) problem(button->objectName() + QStringLiteral(" enabled"));
    if (!ui_.content->isEnabled() || ui_.content->isReadOnly() || !ui_.title->isEnabled() || ui_.title->isReadOnly())
      problem(QStringLiteral("boxes not editable"));
    if (looks++ == 0) QTest::mouseClick(ui_.clear, Qt::LeftButton);
  };
  const QMetaObject::Connection emptied = connect(ui_.summary, &QPlainTextEdit::textChanged, this, look);
  qilvo::engine::Session& session = window_->session();
  const std::function<void()> pump = session.PumpEvents;
  session.PumpEvents = [&] {
    look();
    pump();
  };

  QTest::mouseClick(ui_.start, Qt::LeftButton);
  disconnect(emptied);
  session.PumpEvents = pump;

  QVERIFY(looks > 0);
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
  QCOMPARE(ui_.content->toPlainText(), articleBefore);  // the press on 清空 did nothing
  for (const QPushButton* button : commands) QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

// Whatever the user typed stays exactly as typed, characters outside GBK
// included: the engine works on a converted copy and never writes back.
void MainWindowTest::typedTextSurvivesRun_data() {
  QTest::addColumn<QString>("word");  // makes the text Chinese, English or neither
  QTest::newRow("Chinese run") << QStringLiteral("的");
  QTest::newRow("English run") << QStringLiteral("the");
  QTest::newRow("no language") << QStringLiteral("之");
}

void MainWindowTest::typedTextSurvivesRun() {
  QFETCH(QString, word);
  const QString article = QStringLiteral(
      "今天%1头条：Markets rally 😀 𠀀 café ½ ₩\r\n"
      "after CR LF\nafter LF\rafter CR\u2028after LS\u2029after PS\ttab, two blanks follow  ")
                              .arg(word);
  const QString headline = QStringLiteral("标题%1 Headline 😀𠀀 ½").arg(word);
  ui_.title->setText(headline);
  ui_.content->setPlainText(article);
  // QPlainTextEdit turns every line break into its own; compare with what it shows.
  const QString articleShown = ui_.content->toPlainText();
  QCOMPARE(ui_.title->text(), headline);
  // Any write would bump the revision or clear the modified flag, even one of
  // the same text.
  const int revision = ui_.content->document()->revision();
  ui_.title->setModified(true);

  QTest::mouseClick(ui_.start, Qt::LeftButton);

  QCOMPARE(ui_.content->toPlainText(), articleShown);
  QCOMPARE(ui_.title->text(), headline);
  QCOMPARE(ui_.content->document()->revision(), revision);
  QVERIFY(ui_.title->isModified());
}

void MainWindowTest::pumpEventsIsThrottled() {
  QObject target;
  int handled = 0;
  const auto post = [&] { QMetaObject::invokeMethod(&target, [&] { ++handled; }, Qt::QueuedConnection); };
  const std::function<void()> pump = window_->session().PumpEvents;

  post();
  pump();
  QCOMPARE(handled, 1);  // the first call handles what is waiting
  post();
  pump();
  QCOMPARE(handled, 1);  // straight after: only a clock check
  QTest::qSleep(25);
  pump();
  QCOMPARE(handled, 2);  // once the interval has passed, again
}

void MainWindowTest::closeEndsProgram_data() {
  QTest::addColumn<QString>("when");
  QTest::newRow("idle") << QStringLiteral("idle");
  QTest::newRow("inside a run") << QStringLiteral("run");
  QTest::newRow("while a run handles events") << QStringLiteral("pump");
  QTest::newRow("halfway through a 10 MB article") << QStringLiteral("big");
}

void MainWindowTest::closeEndsProgram() {
  QFETCH(QString, when);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kCloseChild), when);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(child.waitForFinished(60000));
  const qint64 finishedAt = MonotonicMs();

  const bool big = when == QLatin1String("big");
  if (child.exitCode() == kChildNeverPumped && !big) QSKIP("no stage of this run lets Qt handle events yet");
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("exit code %1").arg(child.exitCode())));

  // At once: the rest of the run, seconds on a big article, never happens.
  if (!big) return;
  const QByteArray output = child.readAllStandardOutput();
  const qsizetype at = output.indexOf(kClosingAt);
  QVERIFY2(at >= 0, output.constData());
  const qint64 closedAt = output.mid(at + qstrlen(kClosingAt)).trimmed().toLongLong();
  const qint64 exitedAfter = finishedAt - closedAt;
  qInfo("exited %lld ms after the close", exitedAfter);
  QVERIFY2(exitedAfter < 1000, qPrintable(QStringLiteral("%1 ms").arg(exitedAfter)));
}

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QString closeChild = qEnvironmentVariable(kCloseChild);
  if (!closeChild.isEmpty()) return RunCloseChild(closeChild);
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
