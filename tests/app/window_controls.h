// tests/app/window_controls.h: the window's controls as the tests drive
// them, found by their names.
#ifndef QILVO_TESTS_APP_WINDOW_CONTROLS_H_
#define QILVO_TESTS_APP_WINDOW_CONTROLS_H_

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace qilvo::app::testing {

struct WindowControls {
  QLineEdit* title = nullptr;             // 标题框
  QPushButton* clear = nullptr;           // 按钮1
  QLabel* status = nullptr;               // 标签2
  QComboBox* length = nullptr;            // 组合框1
  QLabel* label1 = nullptr;               // 标签1
  QPushButton* start = nullptr;           // 摘要
  QPlainTextEdit* content = nullptr;      // 内容框
  QPushButton* sampleTwo = nullptr;       // 按钮2
  QPushButton* sampleThree = nullptr;     // 按钮3
  QPlainTextEdit* summary = nullptr;      // 编辑框1
  QLabel* keyword = nullptr;              // 标签3
  QLabel* contact = nullptr;              // 标签4

  // True when every control was found with its kind.
  bool complete() const {
    return title && clear && status && length && label1 && start && content && sampleTwo && sampleThree &&
           summary && keyword && contact;
  }
};

inline WindowControls FindControls(const QWidget& window) {
  const auto find = [&window]<typename Widget>(Widget*& into, const char* name) {
    into = window.findChild<Widget*>(QString::fromUtf8(name));
  };
  WindowControls c;
  find(c.title, "标题框");
  find(c.clear, "按钮1");
  find(c.status, "标签2");
  find(c.length, "组合框1");
  find(c.label1, "标签1");
  find(c.start, "摘要");
  find(c.content, "内容框");
  find(c.sampleTwo, "按钮2");
  find(c.sampleThree, "按钮3");
  find(c.summary, "编辑框1");
  find(c.keyword, "标签3");
  find(c.contact, "标签4");
  return c;
}

}  // namespace qilvo::app::testing

#endif  // QILVO_TESTS_APP_WINDOW_CONTROLS_H_
