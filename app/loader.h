// app/loader.h: what comes into the window to be summarised, read into the
// two texts the window shows: an article file, a saved web page, a link.
//
// A text file gives its text; a web page (by its name, .html or .htm, or by
// its first bytes, as qilvo::LooksLikeHtml has it) gives the article on it,
// ExtractArticle's title and text; a link is fetched off the UI thread and
// its page read the same way. Nothing here touches the window: a load gives
// a LoadedArticle, and the window decides what to do with it. Every failure
// is a reason in Chinese, for a message box.
#ifndef QILVO_APP_LOADER_H_
#define QILVO_APP_LOADER_H_

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "fetch/fetch.h"

class QMimeData;

namespace qilvo::app {

struct LoadedArticle {
  QString headline;  // a page's title; empty for a text file
  QString article;   // the text, or a page's body, one paragraph per line
  QString problem;   // why nothing was loaded, in Chinese; empty when loaded
  bool ok() const { return problem.isEmpty(); }
};

// The file at `path`, as a text file or as a web page. Text files are read as
// ReadTextFile reads them (at most kMaxArticleFileBytes); pages up to
// qilvo::kMaxPageBytes when their name says they are pages.
LoadedArticle LoadFile(const QString& path);

// The article on a page, from its bytes; `charset` as the page's server named
// it (may be empty). Any thread.
LoadedArticle ReadPage(std::string_view bytes, std::string_view charset = {});

// What a drop carries, as the window takes it: one local file, one http or
// https link (in a URL list, or as plain text that is nothing but the link),
// or something refused with a reason.
struct DropContent {
  QString file;     // a local file to open
  QUrl link;        // a link to fetch
  QString shown;    // for a refusal: how the message names what was dropped
  QString refusal;  // why the drop is refused, in Chinese
};

// Whether `data` is something the window loads or refuses, rather than text
// for a box: URLs, or plain text that is one http(s) link. `external`: the
// drag comes from another program (a link dragged within a box stays text).
bool CarriesLoad(const QMimeData* data, bool external);
DropContent ReadDrop(const QMimeData* data, bool external);

// Fetches one link at a time on a thread of its own, then reads its page
// there too, and reports on the UI thread with loaded(). Loading another
// link cancels the one in flight, whose result is then never reported, nor
// one cancelled with cancel(). Destroying the loader cancels every fetch and
// waits for its thread. Lives on the UI thread, which alone calls it.
class LinkLoader : public QObject {
  Q_OBJECT

 public:
  explicit LinkLoader(QObject* parent = nullptr);
  ~LinkLoader() override;

  void load(const QUrl& url);
  void cancel();
  // A link is being fetched or read, and will be reported.
  bool busy() const { return current_ != nullptr; }

  // What every fetch is given: qilvo-cli's time-outs, the page cap, any
  // address (the user asked for it, on the user's own machine); `cancel` is
  // set for each fetch. Tests shorten the time-outs and the cap here.
  fetch::FetchOptions& options() { return options_; }

 signals:
  void loaded(const QUrl& url, const qilvo::app::LoadedArticle& article);

 private:
  struct Job {
    std::atomic<bool> cancel{false};
    std::thread thread;
  };
  void finished(Job* job, const QUrl& url, const LoadedArticle& article);

  fetch::FetchOptions options_;
  std::vector<std::unique_ptr<Job>> jobs_;  // every job whose thread has not been joined
  Job* current_ = nullptr;                  // the one to report, if any
};

}  // namespace qilvo::app

#endif  // QILVO_APP_LOADER_H_
