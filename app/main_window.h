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
#ifndef QILVO_APP_MAIN_WINDOW_H_
#define QILVO_APP_MAIN_WINDOW_H_

#include <QWidget>
#include <chrono>
#include <memory>

#include "app/samples.h"
#include "engine/session/session.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qilvo::app {

class WidgetFields;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The session the start button runs. Its PumpEvents is the window's
  // throttled event pump; tests may wrap it to look inside a run.
  engine::Session& session() { return *session_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void clearAll();         // 按钮1 清空
  void loadSampleTwo();    // 按钮2 例文二
  void loadSampleThree();  // 按钮3 例文三
  void startSummary();     // 摘要 开始摘要

 private:
  void buildControls();
  void wireCommands();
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
  QLabel* keywordLabel_ = nullptr;        // 标签3
  QLabel* contactLabel_ = nullptr;        // 标签4

  std::unique_ptr<WidgetFields> fields_;
  std::unique_ptr<engine::Session> session_;
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace qilvo::app

#endif  // QILVO_APP_MAIN_WINDOW_H_
