// app/main_window.cc: builds the window, wires its four commands and the
// keyboard, takes article files in and the result out, pumps events for long
// runs and ends the program when the window closes.
#include "app/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <utility>

#include "app/app_icon.h"
#include "app/app_setup.h"
#include "app/eliding_label.h"
#include "app/loader.h"
#include "app/widget_fields.h"
#include "engine/run/run.h"
#include "engine/session/length_entries.h"
#include "qilvo/qilvo.h"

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

// What 标签2 says when a run found nothing to summarise. Left as it was,
// the previous run's keyword and status lines would stand beside the empty
// summary as if they were this run's result.
const QString kNoArticleNotice = QStringLiteral("请先粘贴或打开文章");
const QString kNoLanguageNotice = QStringLiteral("未识别出中文或英文");

const QString kOpenRefused = QStringLiteral("无法打开文件");
const QString kLinkRefused = QStringLiteral("无法打开网页");
// What 标签2 says while a link loads (it has 160 pixels).
const QString kLoadingNotice = QStringLiteral("正在读取网页…（Esc 取消）");
const QString kSaveRefused = QStringLiteral("无法保存");
const QString kCopyRefused = QStringLiteral("无法复制");
const QString kNoSummary = QStringLiteral("还没有摘要，请先开始摘要");
const QString kSummaryNotOfRun = QStringLiteral("摘要框里不是本文的摘要，请先开始摘要");

// What 标签2 says when the article is larger than the library takes (a
// paste: files that large are refused as they are opened).
const QString kTooLargeNotice =
    QStringLiteral("文章太大（超过 %1 GiB），无法摘要").arg(static_cast<qulonglong>(qilvo::kMaxArticleBytes >> 30));

// Whether the article in `box` is larger than the library takes, in UTF-8
// bytes; converted to count only when it may be, at three bytes a unit.
bool TooLarge(const QPlainTextEdit* box) {
  const auto units = static_cast<std::size_t>(box->document()->characterCount());
  if (units * 3 <= qilvo::kMaxArticleBytes) return false;
  return static_cast<std::size_t>(box->toPlainText().toUtf8().size()) > qilvo::kMaxArticleBytes;
}

// The pixel size at which `text` fits the closed `selector` whole, the
// largest from its own down to 9, or 0 if none does.
int FittingPixelSize(const QComboBox* selector, const QString& text) {
  QStyleOptionComboBox option;
  option.initFrom(selector);
  option.editable = false;
  option.frame = true;
  const int room =
      selector->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, selector).width();
  QFont font = selector->font();
  const int from = QFontInfo(font).pixelSize();
  for (int size = from; size >= 9; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(text) <= room) return size;
  }
  return 0;
}

// Calls `f` when it goes out of scope.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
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
  // The desktop's face with a simplified-Chinese face behind it, for every
  // control that takes the window's font.
  setFont(BoxFont());
  centreOnScreen();
  setAcceptDrops(true);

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
  // Closed, the selector shows its entry in a smaller font where that makes
  // it fit, and always whole in its tooltip.
  const int fitting = FittingPixelSize(lengthSelector_, lengthSelector_->itemText(0));
  if (fitting > 0) {
    QFont smaller = lengthSelector_->font();
    smaller.setPixelSize(fitting);
    lengthSelector_->setFont(smaller);
    lengthSelector_->view()->setFont(font());
  }
  lengthSelector_->setToolTip(lengthSelector_->currentText());
  connect(lengthSelector_, &QComboBox::currentTextChanged, lengthSelector_, &QWidget::setToolTip);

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

  keywordLabel_ = Place<ElidingLabel>(this, QStringLiteral("标签3"), {9, 497, 471, 24});
  keywordLabel_->setEnabled(false);
  // The contact line lies over the label's last pixels; the keyword line
  // stops a little before the contact line starts. Hovering shows it whole.
  keywordLabel_->setContentsMargins(0, 0, 9 + 471 - 472 + 6, 0);
  keywordLabel_->setFullText(QStringLiteral("关键词：  "));

  contactLabel_ = PlaceLabel(this, QStringLiteral("标签4"), {472, 496, 240, 24});
  contactLabel_->setFont(ContactFont());
  contactLabel_->setText(kContactLine);

  fields_ = std::make_unique<WidgetFields>(WidgetFields::Widgets{
      contentBox_, titleBox_, summaryBox_, statusLabel_, keywordLabel_, lengthSelector_});

  // Drops on a box load the file instead of typing its name into the box.
  for (QWidget* target : {static_cast<QWidget*>(titleBox_), contentBox_->viewport(), summaryBox_->viewport()})
    target->installEventFilter(this);
  summaryBox_->setContextMenuPolicy(Qt::CustomContextMenu);
}

// One slot per button, and the session the start button runs.
void MainWindow::wireCommands() {
  connect(clearButton_, &QPushButton::clicked, this, &MainWindow::clearAll);
  connect(startButton_, &QPushButton::clicked, this, &MainWindow::startSummary);
  connect(sampleTwoButton_, &QPushButton::clicked, this, &MainWindow::loadSampleTwo);
  connect(sampleThreeButton_, &QPushButton::clicked, this, &MainWindow::loadSampleThree);

  session_ = std::make_unique<engine::Session>(*fields_);
  session_->PumpEvents = [this] { pumpEvents(); };

  linkLoader_ = new LinkLoader(this);
  connect(linkLoader_, &LinkLoader::loaded, this, &MainWindow::linkLoaded);

  connect(summaryBox_, &QWidget::customContextMenuRequested, this, &MainWindow::showSummaryMenu);
  wireKeyboard();
}

// Shortcuts for the window, Tab between the controls in reading order, and
// Ctrl+Tab to type a tab into a box. Esc only cancels a link that is loading.
void MainWindow::wireKeyboard() {
  const auto makeAction = [this](const QList<QKeySequence>& keys, void (MainWindow::*slot)()) {
    auto* action = new QAction(this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
  };
  startAction_ = makeAction({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                           &MainWindow::startSummary);
  openAction_ = makeAction({QKeySequence(QKeySequence::Open)}, &MainWindow::chooseFileToOpen);
  saveAction_ = makeAction({QKeySequence(QKeySequence::Save)}, &MainWindow::chooseFileToSave);
  // Esc is a shortcut of its own, not one of the window's commands: on only
  // while a link loads.
  cancelShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &MainWindow::cancelLoad,
                                  Qt::WindowShortcut);
  cancelShortcut_->setEnabled(false);

  // Tab leaves a box like any other control; Ctrl+Tab, caught in
  // eventFilter, types the tab.
  for (QPlainTextEdit* box : {contentBox_, summaryBox_}) {
    box->setTabChangesFocus(true);
    box->installEventFilter(this);
  }
  // Top row left to right, the article, the sample buttons, the summary.
  QWidget* const order[] = {titleBox_, clearButton_, lengthSelector_, startButton_, contentBox_,
                            sampleTwoButton_, sampleThreeButton_, summaryBox_};
  for (QWidget* widget : order) widget->setFocusPolicy(Qt::StrongFocus);
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Enter presses the button that has the focus, as Space does.
  for (QPushButton* button : {clearButton_, startButton_, sampleTwoButton_, sampleThreeButton_})
    button->installEventFilter(this);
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
// Each box keeps what it held in its undo history.
void MainWindow::clearAll() {
  cancelLoad();  // what the link would bring is no longer wanted
  forgetRun();
  fields_->replaceUndoably(Field::kContentBox, QString());
  fields_->replaceUndoably(Field::kSummaryBox, QString());
  fields_->replaceUndoably(Field::kTitleBox, QString());
  label1_->clear();
  fields_->setText(Field::kStatusLabel, QString());
  fields_->setText(Field::kKeywordLabel, QString());
}

// Sample two with its headline; the status and keyword lines keep the last
// run's results.
void MainWindow::loadSampleTwo() {
  cancelLoad();  // what the link would bring is no longer wanted
  forgetRun();
  const SampleText sample = LoadSampleText(Sample::kTwo);
  fields_->replaceUndoably(Field::kTitleBox, sample.headline);
  fields_->replaceUndoably(Field::kSummaryBox, QString());
  fields_->replaceUndoably(Field::kContentBox, sample.article);
}

// Sample three with its headline; as sample two, in its own order.
void MainWindow::loadSampleThree() {
  cancelLoad();  // what the link would bring is no longer wanted
  forgetRun();
  const SampleText sample = LoadSampleText(Sample::kThree);
  fields_->replaceUndoably(Field::kTitleBox, sample.headline);
  fields_->replaceUndoably(Field::kContentBox, sample.article);
  fields_->replaceUndoably(Field::kSummaryBox, QString());
}

// The buttons and the shortcuts that would start a command. Off while a run
// is in progress: its stages let Qt handle events, and a command taken then
// would run inside the run (a file dialog would even hold the run up).
void MainWindow::setCommandsEnabled(bool enabled) {
  running_ = !enabled;
  for (QPushButton* button : {clearButton_, startButton_, sampleTwoButton_, sampleThreeButton_})
    button->setEnabled(enabled);
  for (QAction* action : {startAction_, openAction_, saveAction_}) action->setEnabled(enabled);
}

// One run over the article in the box. The boxes stay editable meanwhile.
void MainWindow::startSummary() {
  if (running_) return;
  // The run is on what the boxes hold now; a page arriving in the middle of
  // it would replace its article.
  cancelLoad();
  forgetRun();
  if (TooLarge(contentBox_)) {
    // Refused before any work, like a run on nothing: the last run's lines go.
    fields_->setText(Field::kSummaryBox, QString());
    fields_->setText(Field::kKeywordLabel, QString());
    fields_->setText(Field::kStatusLabel, kTooLargeNotice);
    return;
  }
  engine::Language language = engine::Language::kNone;
  {
    setCommandsEnabled(false);
    const ScopeExit enableAgain([this] { setCommandsEnabled(true); });  // on every way out of the run
    try {
      language = engine::StartSummary(*session_);
    } catch (const std::bad_alloc&) {
      // Out of memory on a huge article: the run ends where it stood. The
      // boxes hold what the user typed; nothing is lost but the summary.
      return;
    }
  }
  if (language == engine::Language::kNone) {
    // Nothing was summarised: say why, and take the last run's lines away.
    fields_->setText(Field::kKeywordLabel, QString());
    fields_->setText(Field::kStatusLabel, fields_->text(Field::kContentBox).trimmed().isEmpty()
                                              ? kNoArticleNotice
                                              : kNoLanguageNotice);
    return;
  }
  runLines_ = RunLines{fields_->text(Field::kKeywordLabel), fields_->text(Field::kStatusLabel)};
}

// The summary box no longer holds what the last run made.
void MainWindow::forgetRun() { runLines_.reset(); }

bool MainWindow::openFile(const QString& path) {
  cancelLoad();
  const LoadedArticle loaded = LoadFile(path);
  if (!loaded.ok()) {
    refuse(kOpenRefused, path, loaded.problem);
    return false;
  }
  lastFolder_ = QFileInfo(path).absolutePath();
  takeArticle(loaded);
  return true;
}

void MainWindow::openLink(const QUrl& url) {
  if (running_) return;
  // A link replacing one that loads keeps the text from before the first.
  if (!linkLoader_->busy()) statusBeforeLoad_ = fields_->text(Field::kStatusLabel);
  fields_->setText(Field::kStatusLabel, kLoadingNotice);
  cancelShortcut_->setEnabled(true);
  linkLoader_->load(url);
}

void MainWindow::cancelLoad() {
  if (!linkLoader_->busy()) return;
  linkLoader_->cancel();
  endLoad();
}

// 标签2 back to what it said before the link, and Esc back to nothing.
void MainWindow::endLoad() {
  cancelShortcut_->setEnabled(false);
  fields_->setText(Field::kStatusLabel, statusBeforeLoad_);
  statusBeforeLoad_.clear();
}

void MainWindow::linkLoaded(const QUrl& url, const LoadedArticle& article) {
  endLoad();
  if (!article.ok()) {
    refuse(kLinkRefused, url.toDisplayString(), article.problem);
    return;
  }
  takeArticle(article);
}

// The headline (a page's own, or none for a text file), the article, and an
// empty summary box, each as an edit Ctrl+Z undoes. Nothing runs: the user
// sees the article first.
void MainWindow::takeArticle(const LoadedArticle& article) {
  forgetRun();
  fields_->replaceUndoably(Field::kTitleBox, article.headline);
  titleBox_->setCursorPosition(0);  // a long headline shows its start
  fields_->replaceUndoably(Field::kSummaryBox, QString());
  fields_->replaceUndoably(Field::kContentBox, article.article);
  contentBox_->setFocus();
}

void MainWindow::chooseFileToOpen() {
  if (running_) return;
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开文章"), lastFolder_,
                                                    QStringLiteral("文章或网页 (*.txt *.html *.htm);;所有文件 (*)"));
  if (!path.isEmpty()) openFile(path);
}

QString MainWindow::unsavedReason() const {
  if (fields_->text(Field::kSummaryBox).trimmed().isEmpty()) return kNoSummary;
  if (!runLines_) return kSummaryNotOfRun;
  return QString();
}

QString MainWindow::resultText() const {
  if (!unsavedReason().isEmpty()) return QString();
  return fields_->text(Field::kSummaryBox) + u'\n' + runLines_->keywordLine + u'\n' + runLines_->statusLine + u'\n';
}

bool MainWindow::saveResult(const QString& path) {
  if (const QString reason = unsavedReason(); !reason.isEmpty()) {
    notify(kSaveRefused, reason);
    return false;
  }
  QSaveFile file(path);
  const QByteArray bytes = resultText().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    refuse(kSaveRefused, path, file.errorString());
    return false;
  }
  lastFolder_ = QFileInfo(path).absolutePath();
  return true;
}

void MainWindow::chooseFileToSave() {
  if (running_) return;
  // Nothing to save: say so before asking where.
  if (const QString reason = unsavedReason(); !reason.isEmpty()) {
    notify(kSaveRefused, reason);
    return;
  }
  const QString suggested = QDir(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_).filePath(QStringLiteral("摘要.txt"));
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存摘要"), suggested,
                                                    QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
  if (!path.isEmpty()) saveResult(path);
}

void MainWindow::copyResult() {
  if (const QString reason = unsavedReason(); !reason.isEmpty()) {
    notify(kCopyRefused, reason);
    return;
  }
  QApplication::clipboard()->setText(resultText());
}

// The summary box's own menu (undo, copy, select all...) and one more entry
// that copies the three lines of the result together.
void MainWindow::showSummaryMenu(const QPoint& at) {
  QMenu* menu = summaryBox_->createStandardContextMenu(at);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  QAction* copyAll = menu->addAction(QStringLiteral("复制摘要、关键词和状态"), this, &MainWindow::copyResult);
  copyAll->setObjectName(QStringLiteral("copyResult"));
  menu->popup(summaryBox_->viewport()->mapToGlobal(at));
}

// A message box over the window, naming the file and the reason; it does not
// wait, so nothing that called this waits either.
void MainWindow::refuse(const QString& title, const QString& path, const QString& reason) {
  notify(title, QStringLiteral("“%1”：%2").arg(QDir::toNativeSeparators(path), reason));
}

// A message box over the window that does not wait, as refuse's.
void MainWindow::notify(const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// `external`: the drag comes from another program, not from a box.
bool MainWindow::acceptsDrop(const QMimeData* data, bool external) const {
  return !running_ && CarriesLoad(data, external);
}

// One local file is loaded, one link fetched; anything else dropped with
// URLs is refused with a word why, and the boxes stay as they were.
void MainWindow::drop(const QMimeData* data, bool external) {
  const DropContent content = ReadDrop(data, external);
  if (!content.file.isEmpty()) {
    openFile(content.file);
  } else if (!content.link.isEmpty()) {
    openLink(content.link);
  } else {
    refuse(kOpenRefused, content.shown, content.refusal);
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (acceptsDrop(event->mimeData(), event->source() == nullptr)) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (acceptsDrop(event->mimeData(), event->source() == nullptr)) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const bool external = event->source() == nullptr;
  if (!acceptsDrop(event->mimeData(), external)) return;
  event->acceptProposedAction();
  drop(event->mimeData(), external);
}

// Files and links dropped on a box, Ctrl+Tab in the multi-line boxes, Enter on a
// button.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const bool external = drag->source() == nullptr;
      if (!CarriesLoad(drag->mimeData(), external)) break;  // dragged text goes into the box as usual
      if (acceptsDrop(drag->mimeData(), external)) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* dropped = static_cast<QDropEvent*>(event);
      const bool external = dropped->source() == nullptr;
      if (!CarriesLoad(dropped->mimeData(), external)) break;
      if (acceptsDrop(dropped->mimeData(), external)) {
        dropped->acceptProposedAction();
        drop(dropped->mimeData(), external);
      }
      return true;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      auto* box = qobject_cast<QPlainTextEdit*>(watched);
      if (box != nullptr && key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
        box->insertPlainText(QStringLiteral("\t"));
        return true;
      }
      auto* button = qobject_cast<QPushButton*>(watched);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if (button != nullptr && enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (button->isEnabled()) button->click();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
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
// is gone. A link still loading is cancelled first and its thread ends with
// the process: it holds nothing that must be written or closed, and
// waiting for it (up to a second while its server is silent) would keep a
// window the user closed on the screen.
void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  linkLoader_->cancel();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace qilvo::app
