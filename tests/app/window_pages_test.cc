// tests/app/window_pages_test.cc: web pages and links coming into the
// window: a saved page opened or dropped, a link dropped and fetched from a
// fixture server on 127.0.0.1 (tests/fetch), what a failed load leaves (the
// boxes as the user had them, one message), Esc and later commands
// cancelling a link, and the window going while a link loads. Runs without a
// display (QT_QPA_PLATFORM=offscreen).
//
// Closing the window ends the process, so that test runs this same program
// again as a child (kCloseChild holds the link it loads) and looks at its
// exit code.
#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/loader.h"
#include "app/main_window.h"
#include "qilvo/qilvo.h"
#include "tests/app/window_controls.h"
#include "tests/app/window_helpers.h"
#include "tests/fetch/fixture_server.h"

namespace {

using namespace std::chrono_literals;
using qilvo::app::LinkLoader;
using qilvo::app::MainWindow;
using qilvo::app::testing::BoxTexts;
using qilvo::app::testing::DropData;
using qilvo::app::testing::DropUrls;
using qilvo::app::testing::FindControls;
using qilvo::app::testing::TakeMessages;
using qilvo::app::testing::TextsOf;
using qilvo::app::testing::TypeIntoBoxes;
using qilvo::app::testing::WindowControls;
using qilvo::app::testing::WriteFile;
using qilvo::fetch::testing::FixtureServer;

constexpr char kCloseChild[] = "QILVO_TEST_CLOSE_WHILE_LOADING";
constexpr int kChildWentOn = 3;  // close() returned: the program did not end
constexpr int kLoadMs = 15000;   // the longest a load may take here: a fetch of 127.0.0.1, or its time-out

const QString kNotice = QStringLiteral("正在读取网页");

// A page of the extraction tests, as its file holds it.
QByteArray Page(const char* name) {
  QFile file(QStringLiteral(QILVO_SOURCE_DIR "/tests/extract/pages/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<cannot read>");
  return file.readAll();
}

std::string Std(const QByteArray& bytes) { return bytes.toStdString(); }

// What the library reads from the page: the texts the boxes must show.
struct Expected {
  QString title, text;
};

Expected Extracted(const QByteArray& page, const std::string& charset = {}) {
  const qilvo::Result<qilvo::ExtractedArticle> article = qilvo::ExtractArticle(Std(page), {charset, {}});
  if (!article) return {QStringLiteral("<no article>"), QString::fromStdString(article.error().message)};
  return {QString::fromStdString(article->title), QString::fromStdString(article->text)};
}

// The child's side of closeWhileLoading: opens the window, starts loading
// the link, and closes the window while it loads.
int RunCloseChild(const QString& link) {
  MainWindow window;
  window.show();
  window.openLink(QUrl(link));
  QTimer::singleShot(300, &window, &QWidget::close);
  QApplication::exec();
  return kChildWentOn;
}

}  // namespace

class WindowPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void pageFile_data();
  void pageFile();
  void refusedPageFile_data();
  void refusedPageFile();

  void link_data();
  void link();
  void refusedLink_data();
  void refusedLink();
  void escCancels();
  void secondLinkReplacesFirst();
  void commandCancelsLink_data();
  void commandCancelsLink();
  void destroyedWhileLoading();
  void closeWhileLoading();

 private:
  // A run on the opening article, so that 标签2 holds a status line.
  QString runOnce();

  std::unique_ptr<FixtureServer> server_;
  int closedPort_ = 0;  // nothing listens there
  QTemporaryDir folder_;
  std::unique_ptr<MainWindow> window_;
  WindowControls ui_;
  LinkLoader* loader_ = nullptr;
  int reported_ = 0;  // loads the loader reported
};

void WindowPagesTest::initTestCase() {
  server_ = std::make_unique<FixtureServer>();
  // Served as sites serve them: the GBK page names its charset in the header only.
  server_->Serve("/news.html", {200, "text/html; charset=gbk", Std(Page("gbk_none.html"))});
  server_->Serve("/en.html", {200, "text/html", Std(Page("comments_related.html")), true});
  server_->Serve("/article.txt", {200, "text/plain; charset=utf-8", "Plain news, served as text.\nA second line.\n"});
  server_->Serve("/no-article.html", {200, "text/html", Std(Page("no_article.html"))});
  server_->Serve("/empty.html", {200, "text/html", ""});
  server_->Serve("/missing.html", {404, "text/html", "<html><body>not here</body></html>"});
  server_->Serve("/paper.pdf", {200, "application/pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"});
  server_->Serve("/big.html", {200, "text/html", std::string(5000, 'x')});
  {
    const FixtureServer gone;
    closedPort_ = gone.port();
  }
}

void WindowPagesTest::cleanupTestCase() { server_.reset(); }

void WindowPagesTest::init() {
  QVERIFY(folder_.isValid());
  window_ = std::make_unique<MainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  ui_ = FindControls(*window_);
  QVERIFY(ui_.complete());
  loader_ = window_->findChild<LinkLoader*>();
  QVERIFY(loader_);
  reported_ = 0;
  connect(loader_, &LinkLoader::loaded, this, [this] { ++reported_; });
}

void WindowPagesTest::cleanup() {
  if (window_) TakeMessages(*window_);
  window_.reset();
}

QString WindowPagesTest::runOnce() {
  ui_.start->click();
  return ui_.status->text();
}

// A saved page, known by its name or by its start, opened or dropped: its
// headline and article go into the boxes, nothing runs, and a run then gives
// exactly the library's summary of the page.
void WindowPagesTest::pageFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("drop");
  QTest::newRow("English page, opened") << QStringLiteral("news.html") << Page("comments_related.html") << false;
  QTest::newRow("GBK page with its <meta>, dropped") << QStringLiteral("gbk.html") << Page("gbk_meta.html") << true;
  QTest::newRow("GBK page naming no charset") << QStringLiteral("gbk-none.HTM") << Page("gbk_none.html") << false;
  QTest::newRow("page saved as .txt, known by its start")
      << QStringLiteral("saved.txt") << Page("utf8_bom.html") << true;
  QTest::newRow("Chinese portal's tables") << QStringLiteral("portal.htm") << Page("nested_tables.html") << false;
}

void WindowPagesTest::pageFile() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(bool, drop);
  const QString path = WriteFile(folder_, name, bytes);
  const QString status = runOnce();
  TypeIntoBoxes(ui_);

  if (drop) {
    DropUrls(ui_.content->viewport(), {QUrl::fromLocalFile(path)});
  } else {
    QVERIFY(window_->openFile(path));
  }

  const Expected page = Extracted(bytes);
  QVERIFY(!page.title.isEmpty() && !page.text.isEmpty());
  QCOMPARE(ui_.title->text(), page.title);
  QCOMPARE(ui_.content->toPlainText(), page.text);
  QVERIFY(ui_.summary->toPlainText().isEmpty());
  QCOMPARE(ui_.status->text(), status);  // nothing ran
  QVERIFY(TakeMessages(*window_).isEmpty());

  // The headline typed before comes back with Ctrl+Z.
  QTest::keyClick(ui_.title, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(ui_.title->text(), QStringLiteral("my headline"));
  QTest::keyClick(ui_.title, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);

  // Loading changes nothing a run computes: the page's summary is the
  // summary of its text under its headline.
  const qilvo::Result<qilvo::Summary> summary = qilvo::SummarizePage(Std(bytes));
  QVERIFY(summary);
  ui_.start->click();
  QCOMPARE(ui_.summary->toPlainText(), QString::fromStdString(summary->summary));
  QCOMPARE(ui_.keyword->text(), QString::fromStdString(summary->keyword_line));
  QCOMPARE(ui_.status->text(), QString::fromStdString(summary->status_line));
}

// A page that is empty, binary or has no article: one message naming the
// file and the reason, and the boxes (and their undo history) as they were.
void WindowPagesTest::refusedPageFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");
  QTest::newRow("empty page") << QStringLiteral("empty.html") << QByteArray() << QStringLiteral("网页是空的");
  QTest::newRow("binary data named .html") << QStringLiteral("picture.html")
                                           << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                                           << QStringLiteral("不是网页");
  QTest::newRow("no article") << QStringLiteral("menu.html") << Page("no_article.html")
                              << QStringLiteral("没有找到文章正文");
  QTest::newRow("no article, known by its start") << QStringLiteral("menu.txt") << Page("no_article.html")
                                                  << QStringLiteral("没有找到文章正文");
}

void WindowPagesTest::refusedPageFile() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  const QString path = WriteFile(folder_, name, bytes);
  TypeIntoBoxes(ui_);
  const BoxTexts before = TextsOf(ui_);
  const int revision = ui_.content->document()->revision();

  QVERIFY(!window_->openFile(path));

  QVERIFY(TextsOf(ui_) == before);
  QCOMPARE(ui_.content->document()->revision(), revision);
  const QStringList messages = TakeMessages(*window_);
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(path) && messages[0].contains(reason), qPrintable(messages[0]));
}

// A link dropped from another program, as a URL or as plain text: 标签2
// says it loads, then the boxes take the page and 标签2 its text again.
void WindowPagesTest::link_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("asText");
  QTest::addColumn<QString>("charset");
  QTest::newRow("GBK page, charset in the header only") << QStringLiteral("/news.html") << false
                                                        << QStringLiteral("gbk");
  QTest::newRow("gzip page, dropped as plain text") << QStringLiteral("/en.html") << true << QString();
}

void WindowPagesTest::link() {
  QFETCH(QString, path);
  QFETCH(bool, asText);
  QFETCH(QString, charset);
  const QString status = runOnce();
  TypeIntoBoxes(ui_);
  const QString url = QString::fromStdString(server_->Url(path.toStdString()));

  QMimeData data;
  if (asText) {
    data.setText(QStringLiteral("  %1\n").arg(url));
  } else {
    data.setUrls({QUrl(url)});
  }
  DropData(asText ? static_cast<QWidget*>(window_.get()) : ui_.content->viewport(), data);

  QVERIFY(loader_->busy());
  QVERIFY2(ui_.status->text().contains(kNotice), qPrintable(ui_.status->text()));
  QCOMPARE(ui_.content->toPlainText(), QStringLiteral("typed article"));  // not typed into the box
  QTRY_VERIFY_WITH_TIMEOUT(!loader_->busy(), kLoadMs);

  const Expected page = Extracted(path == QLatin1String("/news.html") ? Page("gbk_none.html")
                                                                      : Page("comments_related.html"),
                                  charset.toStdString());
  QVERIFY(!page.text.isEmpty());
  QCOMPARE(ui_.title->text(), page.title);
  QCOMPARE(ui_.content->toPlainText(), page.text);
  QVERIFY(ui_.summary->toPlainText().isEmpty());
  QCOMPARE(ui_.status->text(), status);
  QVERIFY(TakeMessages(*window_).isEmpty());
}

// Every way a link fails: one message naming the link and why, the boxes as
// the user left them, and 标签2 as before.
void WindowPagesTest::refusedLink_data() {
  QTest::addColumn<QString>("path");    // on the fixture server, or a whole link
  QTest::addColumn<QString>("reason");  // part of the message
  QTest::newRow("404") << QStringLiteral("/missing.html") << QStringLiteral("HTTP 404 Not Found");
  QTest::newRow("PDF") << QStringLiteral("/paper.pdf") << QStringLiteral("不是网页，而是 application/pdf");
  QTest::newRow("too large") << QStringLiteral("/big.html") << QStringLiteral("网页太大（超过 4096 字节）");
  QTest::newRow("times out") << QStringLiteral("/slow") << QStringLiteral("超时");
  QTest::newRow("connection refused") << QStringLiteral("closed") << QStringLiteral("无法连接");
  QTest::newRow("no article") << QStringLiteral("/no-article.html") << QStringLiteral("没有找到文章正文");
  QTest::newRow("empty page") << QStringLiteral("/empty.html") << QStringLiteral("网页是空的");
}

void WindowPagesTest::refusedLink() {
  QFETCH(QString, path);
  QFETCH(QString, reason);
  loader_->options().max_bytes = 4096;  // /big.html has more; every other page less
  loader_->options().timeout = 500ms;   // /slow answers after seconds
  const QString url = path == QLatin1String("closed")
                          ? QStringLiteral("http://127.0.0.1:%1/page.html").arg(closedPort_)
                          : QString::fromStdString(server_->Url(path.toStdString()));
  const QString status = runOnce();
  TypeIntoBoxes(ui_);
  const BoxTexts before = TextsOf(ui_);
  const int revision = ui_.content->document()->revision();

  DropUrls(ui_.title, {QUrl(url)});
  QTRY_VERIFY_WITH_TIMEOUT(!loader_->busy(), kLoadMs);

  QVERIFY(TextsOf(ui_) == before);
  QCOMPARE(ui_.content->document()->revision(), revision);
  QCOMPARE(ui_.status->text(), status);
  const QStringList messages = TakeMessages(*window_);
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(url) && messages[0].contains(reason), qPrintable(messages[0]));
}

// Esc ends the wait at once; what the link would have brought never comes.
void WindowPagesTest::escCancels() {
  const QString status = runOnce();
  TypeIntoBoxes(ui_);
  const BoxTexts before = TextsOf(ui_);
  const int requests = server_->requests();
  DropUrls(ui_.content->viewport(), {QUrl(QString::fromStdString(server_->Url("/slow")))});
  QVERIFY(loader_->busy());
  QTRY_VERIFY_WITH_TIMEOUT(server_->requests() > requests, kLoadMs);  // the fetch is under way

  QTest::keyClick(ui_.title, Qt::Key_Escape);  // wherever the focus is

  QVERIFY(!loader_->busy());
  QCOMPARE(ui_.status->text(), status);
  // The fetch stops within about a second of the cancel; its result is dropped.
  QTest::qWait(1500);
  QCOMPARE(reported_, 0);
  QVERIFY(TextsOf(ui_) == before);
  QVERIFY(TakeMessages(*window_).isEmpty());
  // Esc is nothing again.
  QTest::keyClick(ui_.content, Qt::Key_Escape);
  QVERIFY(TextsOf(ui_) == before);
}

// A second link while one loads: the first is cancelled, the second loads,
// and 标签2 ends with the text it had before the first.
void WindowPagesTest::secondLinkReplacesFirst() {
  const QString status = runOnce();
  DropUrls(ui_.content->viewport(), {QUrl(QString::fromStdString(server_->Url("/slow")))});
  DropUrls(ui_.content->viewport(), {QUrl(QString::fromStdString(server_->Url("/news.html")))});
  QVERIFY(ui_.status->text().contains(kNotice));
  QTRY_VERIFY_WITH_TIMEOUT(!loader_->busy(), kLoadMs);
  QCOMPARE(ui_.title->text(), Extracted(Page("gbk_none.html"), "gbk").title);
  QCOMPARE(ui_.status->text(), status);
  QCOMPARE(reported_, 1);
  QVERIFY(TakeMessages(*window_).isEmpty());
}

// A command that puts something else in the boxes while a link loads
// cancels it: the page must not land on what the user chose since.
void WindowPagesTest::commandCancelsLink_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("开始摘要") << QStringLiteral("摘要");
  QTest::newRow("例文二") << QStringLiteral("按钮2");
  QTest::newRow("清空") << QStringLiteral("按钮1");
  QTest::newRow("open a file") << QStringLiteral("open");
}

void WindowPagesTest::commandCancelsLink() {
  QFETCH(QString, command);
  DropUrls(ui_.content->viewport(), {QUrl(QString::fromStdString(server_->Url("/slow")))});
  QVERIFY(loader_->busy());
  if (command == QLatin1String("open")) {
    QVERIFY(window_->openFile(WriteFile(folder_, QStringLiteral("a.txt"), QByteArray("今天的新闻。\n"))));
  } else {
    window_->findChild<QPushButton*>(command)->click();
  }
  QVERIFY(!loader_->busy());
  QVERIFY(!ui_.status->text().contains(kNotice));
  if (command == QLatin1String("摘要")) QVERIFY(!ui_.summary->toPlainText().isEmpty());  // the run was on the sample
}

// The window destroyed while a link loads: the fetch is cancelled and its
// thread waited for, and nothing is reported to the window that is gone.
void WindowPagesTest::destroyedWhileLoading() {
  const int requests = server_->requests();
  DropUrls(ui_.content->viewport(), {QUrl(QString::fromStdString(server_->Url("/slow")))});
  QTRY_VERIFY_WITH_TIMEOUT(server_->requests() > requests, kLoadMs);
  window_.reset();
  QTest::qWait(50);  // any event left for the window would be handled here
}

// Closing the window while a link loads ends the program at once, with 0.
void WindowPagesTest::closeWhileLoading() {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kCloseChild), QString::fromStdString(server_->Url("/slow")));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(child.waitForFinished(30000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QString closeChild = qEnvironmentVariable(kCloseChild);
  if (!closeChild.isEmpty()) return RunCloseChild(closeChild);
  WindowPagesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_pages_test.moc"
