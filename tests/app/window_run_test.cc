// tests/app/window_run_test.cc: whole runs of the window on the real engine,
// clicked as a user clicks them. The window must show exactly what the
// engine gives for the same texts over plain strings, move its progress
// figure and repaint while a long run works, and take a huge pasted article
// without losing it. Runs without a display (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <memory>
#include <string_view>

#include "app/main_window.h"
#include "engine/encoding/encoding.h"
#include "engine/session/fields.h"
#include "engine/run/run.h"
#include "engine/session/session.h"
#include "tests/app/big_article.h"
#include "tests/app/window_controls.h"
#include "tests/testing/testing.h"

namespace {

using qilvo::app::MainWindow;
using qilvo::app::testing::FindControls;
using qilvo::app::testing::WindowControls;
using qilvo::app::testing::BigChineseArticle;

QString ToQString(const qilvo::engine::Text& text) { return QString::fromStdString(qilvo::engine::ToUtf8(text)); }

// A window text as the engine receives it: GBK bytes, CR LF line breaks.
qilvo::engine::Text ToEngine(const QString& text) { return qilvo::engine::testing::Gbk(text.toStdString()); }

// What the engine shows for one run over plain strings, back in Qt's text.
struct EngineResult {
  QString summary, keywords, status;
};

EngineResult RunEngine(const QString& article, const QString& headline, int length) {
  qilvo::engine::StringFields fields;
  fields.ContentBox = ToEngine(article);
  fields.TitleBox = ToEngine(headline);
  fields.LengthSelector = length;
  qilvo::engine::Session session(fields);
  qilvo::engine::StartSummary(session);
  return {ToQString(fields.SummaryBox), ToQString(fields.KeywordLabel), ToQString(fields.StatusLabel)};
}

// Appends `text` unless it is what `texts` ends with: what a label showed,
// each change once.
void NoteChange(QStringList& texts, const QString& text) {
  if (texts.isEmpty() || texts.constLast() != text) texts << text;
}

// 标签2's text during a Chinese run after pass i of 16.
QStringList ChineseProgressFigures() {
  QStringList figures;
  for (int pass = 1; pass <= 16; ++pass) figures << QStringLiteral("%1%").arg(pass * 100 / 16);
  return figures;
}

// The progress figures ("6%", "0%") among texts 标签2 showed, in order.
QStringList ProgressFigures(QStringList texts) {
  static const QRegularExpression figure(QStringLiteral("^\\d+%$"));
  texts.removeIf([](const QString& text) { return !figure.match(text).hasMatch(); });
  return texts;
}

// True if the progress figures among the texts 标签2 was painted with are at
// least `least` of the pass figures, in order: the figure moved on screen.
bool PaintedMoving(const QStringList& painted, int least) {
  QStringList changes;
  for (const QString& text : ProgressFigures(painted)) NoteChange(changes, text);
  const QStringList passes = ChineseProgressFigures();
  qsizetype next = 0;
  for (const QString& text : changes) {
    next = passes.indexOf(text, next);
    if (next < 0) return false;
    ++next;
  }
  return changes.size() >= least;
}

// Counts the paints of one widget and remembers the text each showed.
class PaintRecorder : public QObject {
 public:
  PaintRecorder(QLabel* label, const bool* recording) : label_(label), recording_(recording) {
    label->installEventFilter(this);
  }
  ~PaintRecorder() override { label_->removeEventFilter(this); }
  PaintRecorder(const PaintRecorder&) = delete;
  PaintRecorder& operator=(const PaintRecorder&) = delete;

  const QStringList& painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint && *recording_) painted_ << label_->text();
    return false;
  }

 private:
  QLabel* label_;
  const bool* recording_;
  QStringList painted_;
};

}  // namespace

class WindowRunTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void runShowsEngineResult_data();
  void runShowsEngineResult();
  void chineseProgressMovesAndRepaints();
  void englishShowsZeroPercent();
  void hugePaste();

 private:
  // Wraps the session's PumpEvents with `look`, called before the window's
  // own pump, until the test ends.
  void lookAtEveryPump(std::function<void()> look);

  std::unique_ptr<MainWindow> window_;
  WindowControls ui_;
};

void WindowRunTest::init() {
  window_ = std::make_unique<MainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  ui_ = FindControls(*window_);
  QVERIFY(ui_.complete());
}

void WindowRunTest::cleanup() { window_.reset(); }

void WindowRunTest::lookAtEveryPump(std::function<void()> look) {
  qilvo::engine::Session& session = window_->session();
  session.PumpEvents = [look = std::move(look), pump = session.PumpEvents] {
    look();
    pump();
  };
}

// The window shows what the engine gives over plain strings, in every box
// and label it writes, for each length entry.
void WindowRunTest::runShowsEngineResult_data() {
  QTest::addColumn<QString>("button");  // sample button pressed first, if any
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("limitBytes");  // GBK bytes the summary must fit in

  for (int length = 0; length < 4; ++length) {
    const int chineseChars = 200 + 100 * length;
    QTest::addRow("default article, <%d字", chineseChars) << QString() << length << 2 * chineseChars;
  }
  for (int length = 0; length < 4; ++length) {
    const int englishBytes = 400 + 200 * length;
    QTest::addRow("sample three, %d bytes", englishBytes) << QStringLiteral("按钮3") << length << englishBytes;
  }
}

void WindowRunTest::runShowsEngineResult() {
  QFETCH(QString, button);
  QFETCH(int, length);
  QFETCH(int, limitBytes);
  if (!button.isEmpty()) QTest::mouseClick(window_->findChild<QPushButton*>(button), Qt::LeftButton);
  ui_.length->setCurrentIndex(length);
  const EngineResult expected = RunEngine(ui_.content->toPlainText(), ui_.title->text(), length);

  QTest::mouseClick(ui_.start, Qt::LeftButton);

  QCOMPARE(ui_.summary->toPlainText(), expected.summary);
  QCOMPARE(ui_.keyword->text(), expected.keywords);
  QCOMPARE(ui_.status->text(), expected.status);

  const QString summary = ui_.summary->toPlainText();
  QVERIFY(!summary.isEmpty());
  for (const QChar quote : {QChar(u'“'), QChar(u'”'), QChar(u'"')})
    QVERIFY2(!summary.contains(quote), qPrintable(summary));
  QVERIFY2(ToEngine(summary).size() <= static_cast<std::size_t>(limitBytes),
           qPrintable(QStringLiteral("%1 bytes").arg(ToEngine(summary).size())));
  QVERIFY2(ui_.keyword->text().startsWith(QStringLiteral("关键词： ")), qPrintable(ui_.keyword->text()));
  QVERIFY2(QRegularExpression(QStringLiteral("^原文\\d+字，摘要\\d+字$")).match(ui_.status->text()).hasMatch(),
           qPrintable(ui_.status->text()));
}

// On an article of about 1 MB the run takes long enough to watch: 标签2 steps
// through the sixteen pass figures in order while the window repaints it.
void WindowRunTest::chineseProgressMovesAndRepaints() {
  ui_.content->setPlainText(BigChineseArticle(1 << 20));
  const EngineResult expected = RunEngine(ui_.content->toPlainText(), ui_.title->text(), 0);

  QStringList seen;  // 标签2 at every pump, each change once
  lookAtEveryPump([&] { NoteChange(seen, ui_.status->text()); });
  bool running = false;
  const PaintRecorder paints(ui_.status, &running);

  running = true;
  QTest::mouseClick(ui_.start, Qt::LeftButton);
  running = false;

  QCOMPARE(ProgressFigures(seen), ChineseProgressFigures());
  // Repainted mid-run, the figure moving. Each pass takes longer than the
  // window's pump interval, so most figures get painted.
  QVERIFY2(PaintedMoving(paints.painted(), 3), qPrintable(paints.painted().join(QLatin1Char('|'))));

  QCOMPARE(ui_.status->text(), expected.status);
  QCOMPARE(ui_.summary->toPlainText(), expected.summary);
  QCOMPARE(ui_.keyword->text(), expected.keywords);
}

// An English run writes one figure, 0%, once its words are counted; it stands
// in 标签2 while the sentences are picked, until the status line replaces it.
void WindowRunTest::englishShowsZeroPercent() {
  QTest::mouseClick(ui_.sampleThree, Qt::LeftButton);
  ui_.status->setText(QStringLiteral("原文9字，摘要3字"));

  QStringList seen;  // 标签2 whenever the summary box or a pump is reached
  const auto look = [&] { NoteChange(seen, ui_.status->text()); };
  lookAtEveryPump(look);
  connect(ui_.summary, &QPlainTextEdit::textChanged, this, look);

  QTest::mouseClick(ui_.start, Qt::LeftButton);

  QVERIFY2(seen.contains(QStringLiteral("0%")), qPrintable(seen.join(QLatin1Char('|'))));
  QCOMPARE(ProgressFigures(seen), QStringList{QStringLiteral("0%")});
  QVERIFY2(ui_.status->text().startsWith(QStringLiteral("原文2385字")), qPrintable(ui_.status->text()));
}

// A pasted article of 10 MB: the run finishes, with progress and repaints on
// the way, no command can be pressed meanwhile, and the box still holds
// exactly what was pasted.
void WindowRunTest::hugePaste() {
  const QString article = BigChineseArticle(10 << 20);
  const std::size_t articleBytes = ToEngine(article).size();
  QElapsedTimer clock;
  clock.start();

  // Pasted over the default article, as ctrl+A ctrl+V would.
  QApplication::clipboard()->setText(article);
  ui_.content->selectAll();
  ui_.content->paste();
  QCOMPARE(ui_.content->toPlainText(), article);
  const qint64 pasted = clock.restart();

  const QList<QPushButton*> commands{ui_.clear, ui_.start, ui_.sampleTwo, ui_.sampleThree};
  QStringList seen;
  QStringList enabledDuringRun;
  lookAtEveryPump([&] {
    NoteChange(seen, ui_.status->text());
    for (const QPushButton* button : commands)
      if (button->isEnabled() && !enabledDuringRun.contains(button->objectName()))
        enabledDuringRun << button->objectName();
  });
  bool running = true;
  const PaintRecorder paints(ui_.status, &running);

  QTest::mouseClick(ui_.start, Qt::LeftButton);
  running = false;
  const qint64 ran = clock.restart();
  qInfo("%zu bytes of GBK: pasted in %lld ms, run in %lld ms, 标签2 painted %lld times", articleBytes, pasted,
        ran, static_cast<long long>(paints.painted().size()));

  QCOMPARE(ProgressFigures(seen), ChineseProgressFigures());
  QVERIFY2(PaintedMoving(paints.painted(), 3), qPrintable(paints.painted().join(QLatin1Char('|'))));
  QVERIFY2(enabledDuringRun.isEmpty(), qPrintable(enabledDuringRun.join(QStringLiteral(", "))));
  for (const QPushButton* button : commands) QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));

  QCOMPARE(ui_.content->toPlainText(), article);
  const QString summary = ui_.summary->toPlainText();
  QVERIFY(!summary.isEmpty());
  const std::size_t summaryBytes = ToEngine(summary).size();
  QCOMPARE(ui_.status->text(), QStringLiteral("原文%1字，摘要%2字").arg(articleBytes / 2).arg(summaryBytes / 2));
}

QTEST_MAIN(WindowRunTest)

#include "window_run_test.moc"
