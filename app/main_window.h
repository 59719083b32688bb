// app/main_window.h: Qilvo's one window.
//
// The window holds the article (内容框), its headline (标题框), the summary
// (编辑框1), the length selector (组合框1), the status and keyword lines
// (标签2, 标签3), four command buttons and a contact line, each at a fixed
// place in a fixed-size window. Every control's objectName is its name.
// The window owns the session that the start button runs; the engine reaches
// the controls only through WidgetFields. While a run is in progress the four
// command buttons are disabled, so no command runs inside a run while its
// stages let Qt handle events. Closing the window ends the program at once
// with exit code 0, in the middle of a run too.
//
// Around the controls, and invisible until used: an article file or a saved
// web page comes in by a drop, Ctrl+O or the command line, and a dropped
// link is fetched while 标签2 says so (Esc cancels); app/loader.h reads
// them all. Nothing is run on what comes in: the user sees it first. Clearing, loading a sample and opening
// a file go through each box's undo history (Ctrl+Z); Ctrl+Enter starts a
// run; Ctrl+S saves the summary with the keyword and status lines of the run
// that made it, which the summary box's right-click menu also copies. With
// no summary, or none of a run since the article was cleared or replaced,
// both say so instead.
#ifndef QILVO_APP_MAIN_WINDOW_H_
#define QILVO_APP_MAIN_WINDOW_H_

#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "app/samples.h"
#include "engine/session/session.h"

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QUrl;

namespace qilvo::app {

class ElidingLabel;
class LinkLoader;
class WidgetFields;
struct LoadedArticle;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The session the start button runs. Its PumpEvents is the window's
  // throttled event pump; tests may wrap it to look inside a run.
  engine::Session& session() { return *session_; }

  // Loads the article in the file at `path` into 内容框 and empties 编辑框1,
  // each through its undo history. A text file empties 标题框 (the headline
  // of another article would weigh the wrong keywords); a web page puts its
  // own headline there, and its article, without menus and the like, in
  // 内容框. A file that cannot be read leaves every box as it was and opens
  // a message box that names the file and the reason. A link still loading
  // is cancelled. Returns whether the file was loaded.
  bool openFile(const QString& path);

  // Fetches the page at `url` (http or https) off the UI thread, with a
  // notice in 标签2 meanwhile, and loads it as openFile loads a page; Esc,
  // another link or file, or a command that replaces the boxes cancels it.
  // A failure leaves the boxes as they are and says why in a message box.
  // 标签2 shows what it showed before once the load ends.
  void openLink(const QUrl& url);

  // Writes resultText() to the file at `path` as UTF-8 text. When there is
  // nothing to save (unsavedReason()), or the file cannot be written, a
  // message box says why (naming the file, for a failed write) and no file
  // is written. Returns whether the file was written.
  bool saveResult(const QString& path);

  // The summary box's text, the keyword line and the status line of the run
  // that made it, each ending in "\n", as saved and copied; empty when there
  // is nothing to save.
  QString resultText() const;

  // Why there is nothing to save, in Chinese, or empty when there is: the
  // summary box is empty, or what it holds came after the article was
  // cleared or replaced (typed, or brought back with Ctrl+Z) and no run has
  // made a summary since.
  QString unsavedReason() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void clearAll();         // 按钮1 清空
  void loadSampleTwo();    // 按钮2 例文二
  void loadSampleThree();  // 按钮3 例文三
  void startSummary();     // 摘要 开始摘要
  void chooseFileToOpen();    // Ctrl+O
  void chooseFileToSave();    // Ctrl+S
  void copyResult();          // 编辑框1's menu: the three lines
  void showSummaryMenu(const QPoint& at);
  void cancelLoad();          // Esc, while a link loads

 private:
  void buildControls();
  void wireCommands();
  void wireKeyboard();
  void setCommandsEnabled(bool enabled);
  void refuse(const QString& title, const QString& path, const QString& reason);
  void notify(const QString& title, const QString& text);
  void forgetRun();
  bool acceptsDrop(const QMimeData* data, bool external) const;
  void drop(const QMimeData* data, bool external);
  void linkLoaded(const QUrl& url, const LoadedArticle& article);
  void takeArticle(const LoadedArticle& article);
  void endLoad();
  void loadSample(Sample which);
  void centreOnScreen();
  void pumpEvents();

  QLineEdit* titleBox_ = nullptr;         // 标题框
  QPushButton* clearButton_ = nullptr;    // 按钮1
  QLabel* statusLabel_ = nullptr;         // 标签2
  QComboBox* lengthSelector_ = nullptr;   // 组合框1
  QLabel* label1_ = nullptr;              // 标签1: only ever emptied
  QPushButton* startButton_ = nullptr;    // 摘要
  QPlainTextEdit* contentBox_ = nullptr;  // 内容框
  QPushButton* sampleTwoButton_ = nullptr;    // 按钮2
  QPushButton* sampleThreeButton_ = nullptr;  // 按钮3
  QPlainTextEdit* summaryBox_ = nullptr;  // 编辑框1
  ElidingLabel* keywordLabel_ = nullptr;  // 标签3
  QLabel* contactLabel_ = nullptr;        // 标签4

  std::unique_ptr<WidgetFields> fields_;
  std::unique_ptr<engine::Session> session_;
  std::chrono::steady_clock::time_point lastPump_{};

  QAction* openAction_ = nullptr;   // Ctrl+O
  QAction* saveAction_ = nullptr;   // Ctrl+S
  QAction* startAction_ = nullptr;  // Ctrl+Enter
  QShortcut* cancelShortcut_ = nullptr;  // Esc, on only while a link loads
  LinkLoader* linkLoader_ = nullptr;
  QString statusBeforeLoad_;        // what 标签2 showed before the notice of a link loading
  bool running_ = false;            // a run is in progress
  QString lastFolder_;              // where the last file was opened or saved

  // The lines of the last run, while the summary box holds what that run
  // made (or the user's edits of it); none after clearing or replacing the
  // article, and after a run that summarised nothing.
  struct RunLines {
    QString keywordLine, statusLine;
  };
  std::optional<RunLines> runLines_;
};

}  // namespace qilvo::app

#endif  // QILVO_APP_MAIN_WINDOW_H_
