// app/main_window.cc: builds the window, wires its four commands, pumps
// events for long runs and ends the program when the window closes.
#include "app/main_window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

#include "app/app_icon.h"
#include "app/widget_fields.h"
#include "engine/run/run.h"
#include "engine/session/length_entries.h"

namespace qilvo::app {

using engine::Field;

namespace {

using namespace std::chrono_literals;

// A title bar with the system menu and the close box only: no minimise or
// maximise box.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
constexpr QSize kClientSize(714, 521);

// The stages may call PumpEvents for every candidate they look at; Qt gets to
// handle events at most this often, which keeps the window responsive and
// costs the run only a clock read per call.
constexpr auto kPumpInterval = 15ms;

const QColor kSummaryRed(128, 0, 0);
const QString kContactLine = QStringLiteral("Qilvo 1.2 - contact: qilvo@example.org");

// 编辑框1: 宋体 at 14 pixels where it is installed, else a CJK serif face of
// the same kind (Debian's AR PL UMing or Noto Serif CJK).
QFont SummaryFont() {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
                    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                    QStringLiteral("Source Han Serif SC")});
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  return font;
}

// 标签4: Arial at 12 pixels, else Liberation Sans, which has Arial's metrics.
QFont ContactFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

// Edit boxes are black (or `text`) on white whatever the desktop theme.
void SetBoxColours(QWidget* box, const QColor& text = Qt::black) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, text);
  box->setPalette(palette);
}

// Creates a child of `window` named `name` at `place` in the client area.
template <typename Widget>
Widget* Place(QWidget* window, const QString& name, const QRect& place) {
  auto* widget = new Widget(window);
  widget->setObjectName(name);
  widget->setGeometry(place);
  return widget;
}

// A label shows plain text (a keyword such as "<b>" must not turn it into
// rich text) and, like a static control, lets clicks through to what lies
// under it: 标签1 overlaps the length selector.
QLabel* PlaceLabel(QWidget* window, const QString& name, const QRect& place) {
  auto* label = Place<QLabel>(window, name, place);
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// Disables the command buttons for as long as it lives: a run's stages let
// Qt handle events, and a command taken then would run inside the run. The
// destructor re-enables them on every way out of the run.
class CommandsDisabled {
 public:
  explicit CommandsDisabled(std::initializer_list<QPushButton*> buttons) : buttons_(buttons) {
    for (QPushButton* button : buttons_) button->setEnabled(false);
  }
  ~CommandsDisabled() {
    for (QPushButton* button : buttons_) button->setEnabled(true);
  }
  CommandsDisabled(const CommandsDisabled&) = delete;
  CommandsDisabled& operator=(const CommandsDisabled&) = delete;

 private:
  std::vector<QPushButton*> buttons_;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, kWindowFlags) {
  buildControls();
  wireCommands();
  loadSample(Sample::kOpening);
}

MainWindow::~MainWindow() = default;

// The window and its controls, each at its place in the 714 x 521 client area.
void MainWindow::buildControls() {
  setWindowTitle(QStringLiteral("Qilvov1.2"));
  setWindowIcon(AppIcon());
  setFixedSize(kClientSize);
  centreOnScreen();

  titleBox_ = Place<QLineEdit>(this, QStringLiteral("标题框"), {8, 8, 288, 24});
  SetBoxColours(titleBox_);

  clearButton_ = Place<QPushButton>(this, QStringLiteral("按钮1"), {304, 8, 48, 24});
  clearButton_->setText(QStringLiteral("清空"));

  statusLabel_ = PlaceLabel(this, QStringLiteral("标签2"), {360, 8, 160, 24});

  lengthSelector_ = Place<QComboBox>(this, QStringLiteral("组合框1"), {522, 10, 86, 20});
  lengthSelector_->setEditable(false);
  for (const engine::LengthEntry& entry : engine::kLengthEntries) {
    lengthSelector_->addItem(QString::fromUtf8(entry.label.data(), static_cast<qsizetype>(entry.label.size())));
  }
  lengthSelector_->setCurrentIndex(0);
  // The entries are wider than the closed selector; let the open list show
  // them whole.
  lengthSelector_->view()->setMinimumWidth(lengthSelector_->view()->sizeHintForColumn(0) + 8);

  // Always empty unless cleared; kept under the selector it overlaps.
  label1_ = PlaceLabel(this, QStringLiteral("标签1"), {544, 8, 56, 24});
  label1_->stackUnder(lengthSelector_);

  startButton_ = Place<QPushButton>(this, QStringLiteral("摘要"), {613, 8, 96, 24});
  startButton_->setText(QStringLiteral("开始摘要"));

  contentBox_ = Place<QPlainTextEdit>(this, QStringLiteral("内容框"), {8, 40, 704, 264});
  contentBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  contentBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  contentBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetBoxColours(contentBox_);

  sampleTwoButton_ = Place<QPushButton>(this, QStringLiteral("按钮2"), {8, 312, 104, 24});
  sampleTwoButton_->setText(QStringLiteral("例文二 4千字"));

  sampleThreeButton_ = Place<QPushButton>(this, QStringLiteral("按钮3"), {144, 312, 104, 24});
  sampleThreeButton_->setText(QStringLiteral("例文三 英文"));

  summaryBox_ = Place<QPlainTextEdit>(this, QStringLiteral("编辑框1"), {8, 344, 704, 152});
  summaryBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  summaryBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  summaryBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  summaryBox_->setFont(SummaryFont());
  SetBoxColours(summaryBox_, kSummaryRed);

  keywordLabel_ = PlaceLabel(this, QStringLiteral("标签3"), {9, 497, 471, 24});
  keywordLabel_->setEnabled(false);
  keywordLabel_->setText(QStringLiteral("关键词：  "));

  contactLabel_ = PlaceLabel(this, QStringLiteral("标签4"), {472, 496, 240, 24});
  contactLabel_->setFont(ContactFont());
  contactLabel_->setText(kContactLine);

  fields_ = std::make_unique<WidgetFields>(WidgetFields::Widgets{
      contentBox_, titleBox_, summaryBox_, statusLabel_, keywordLabel_, lengthSelector_});
}

// One slot per button, and the session the start button runs.
void MainWindow::wireCommands() {
  connect(clearButton_, &QPushButton::clicked, this, &MainWindow::clearAll);
  connect(startButton_, &QPushButton::clicked, this, &MainWindow::startSummary);
  connect(sampleTwoButton_, &QPushButton::clicked, this, &MainWindow::loadSampleTwo);
  connect(sampleThreeButton_, &QPushButton::clicked, this, &MainWindow::loadSampleThree);

  session_ = std::make_unique<engine::Session>(*fields_);
  session_->PumpEvents = [this] { pumpEvents(); };
}

// The start-up texts: headline, then article.
void MainWindow::loadSample(Sample which) {
  const SampleText sample = LoadSampleText(which);
  fields_->setText(Field::kTitleBox, sample.headline);
  fields_->setText(Field::kContentBox, sample.article);
}

void MainWindow::centreOnScreen() {
  move(screen()->availableGeometry().center() - rect().center());
}

// Empties the boxes and the three labels. The length selector keeps its entry.
void MainWindow::clearAll() {
  fields_->setText(Field::kContentBox, QString());
  fields_->setText(Field::kSummaryBox, QString());
  fields_->setText(Field::kTitleBox, QString());
  label1_->clear();
  fields_->setText(Field::kStatusLabel, QString());
  fields_->setText(Field::kKeywordLabel, QString());
}

// Sample two with its headline; the status and keyword lines keep the last
// run's results.
void MainWindow::loadSampleTwo() {
  const SampleText sample = LoadSampleText(Sample::kTwo);
  fields_->setText(Field::kTitleBox, sample.headline);
  fields_->setText(Field::kSummaryBox, QString());
  fields_->setText(Field::kContentBox, sample.article);
}

// Sample three with its headline; as sample two, in its own order.
void MainWindow::loadSampleThree() {
  const SampleText sample = LoadSampleText(Sample::kThree);
  fields_->setText(Field::kTitleBox, sample.headline);
  fields_->setText(Field::kContentBox, sample.article);
  fields_->setText(Field::kSummaryBox, QString());
}

// One run over the article in the box. The boxes stay editable meanwhile.
void MainWindow::startSummary() {
  const CommandsDisabled disabled{clearButton_, startButton_, sampleTwoButton_, sampleThreeButton_};
  try {
    engine::StartSummary(*session_);
  } catch (const std::bad_alloc&) {
    // Out of memory on a huge article: the run ends where it stood. The
    // boxes hold what the user typed; nothing is lost but the summary.
  }
}

// Lets Qt handle the events already waiting (repaints, typing, a click on the
// close box), unless it did so less than kPumpInterval ago.
void MainWindow::pumpEvents() {
  if (std::chrono::steady_clock::now() - lastPump_ < kPumpInterval) return;
  QCoreApplication::processEvents();
  lastPump_ = std::chrono::steady_clock::now();
}

// The program ends here, with code 0, without a prompt and without saving,
// also when the close comes in through pumpEvents in the middle of a run:
// the run's stack is never returned to, so nothing runs on after the window
// is gone.
void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace qilvo::app
