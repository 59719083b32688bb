// app/loader.cc: files, pages and links read into a LoadedArticle, through
// the public API (DecodeText, ExtractArticle, LooksLikeHtml) and the fetch
// layer.
#include "app/loader.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMimeData>
#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "app/text_file.h"
#include "app/utf8_text.h"
#include "qilvo/qilvo.h"

namespace qilvo::app {
namespace {

// ok() reads only `problem`, so a refusal counts as one only when the reason given is not empty;
// headline and article stay empty.
LoadedArticle Refused(const QString& problem) { return LoadedArticle{QString(), QString(), problem}; }

// "64 MB", or bytes below a megabyte.
QString Size(std::size_t bytes) {
  // 1 << 20 bytes is one megabyte: 1048575 bytes shows as "1048575 字节", and 1048576 as "1 MB".
  if (bytes < (1 << 20)) return QStringLiteral("%1 字节").arg(static_cast<qulonglong>(bytes));
  // Whole megabytes, rounded down by the shift: 3.5 MB shows as "3 MB".
  return QStringLiteral("%1 MB").arg(static_cast<qulonglong>(bytes >> 20));
}

QString TooLargePage(std::size_t cap) { return QStringLiteral("网页太大（超过 %1）").arg(Size(cap)); }

bool NamesPage(const QString& path) {
  // suffix() is what follows the last dot, so "a.HTM" counts as a page (the case is ignored) but
  // "a.html.txt" does not.
  const QString suffix = QFileInfo(path).suffix();
  return suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
}

QString PageReason(const Error& error, std::size_t bytes) {
  switch (error.kind) {
    case Error::Kind::kNotHtml:
      // Without an offset, kNotHtml means the page had nothing in it.
      if (!error.offset) return QStringLiteral("网页是空的");
      // The offset counts from zero and is shown counting from one: offset 0 reads "第 1 字节".
      return QStringLiteral("不是网页：第 %1 字节起像是二进制数据").arg(static_cast<qulonglong>(*error.offset) + 1);
    case Error::Kind::kNoArticle:
      return QStringLiteral("网页上没有找到文章正文");
    case Error::Kind::kTooLarge:
      // kTooLarge covers both a page over the cap and nesting too deep; the byte count tells which
      // one it was.
      return bytes > qilvo::kMaxPageBytes ? TooLargePage(qilvo::kMaxPageBytes) : QStringLiteral("网页的元素嵌套太深，无法读取");
    case Error::Kind::kOutOfMemory:
      return QStringLiteral("网页太大，内存不足");
    default:
      return QString::fromStdString(error.message);
  }
}

// Why a fetch failed, in Chinese, with the fetch layer's own words where
// they name a cause (an HTTP status, a media type, a TLS failure).
QString FetchReason(const fetch::FetchError& error, std::size_t cap) {
  using Kind = fetch::FetchError::Kind;
  // The fetch layer's message, used as the cause where a case names one and in the catch-all
  // below.
  const QString detail = QString::fromStdString(error.message);
  switch (error.kind) {
    case Kind::kBadUrl:
      return QStringLiteral("不是有效的网址");
    case Kind::kRefusedScheme:
      return QStringLiteral("只能读取 http 或 https 网址（%1）").arg(detail);
    case Kind::kRefusedAddress:
      return QStringLiteral("拒绝连接（%1）").arg(detail);
    case Kind::kResolve:
      return QStringLiteral("找不到这个网站（域名无法解析）");
    case Kind::kConnect:
      return QStringLiteral("无法连接到网站（连接被拒绝或网络不通）");
    case Kind::kTimeout:
      return QStringLiteral("读取超时，网站太久没有回应");
    case Kind::kTooManyRedirects:
      return QStringLiteral("重定向次数太多（最多 %1 次）").arg(fetch::kMaxRedirects);
    case Kind::kTooLarge:
      return TooLargePage(cap);
    case Kind::kHttpStatus:  // "HTTP status 404 Not Found"
      // "HTTP status 404 Not Found" becomes "网站返回错误（HTTP 404 Not Found）".
      return QStringLiteral("网站返回错误（%1）").arg(QString(detail).replace(QLatin1String("HTTP status "), QLatin1String("HTTP ")));
    case Kind::kUnsupportedType:
      return QStringLiteral("不是网页，而是 %1").arg(QString::fromStdString(error.content_type));
    case Kind::kCancelled:
      return QStringLiteral("已取消");
    case Kind::kTls:
      return QStringLiteral("安全连接失败（%1）").arg(detail);
    case Kind::kNetwork:
      return QStringLiteral("网络出错（%1）").arg(detail);
    case Kind::kInternal:
      // kInternal, and any kind the switch does not name, gets the general line with the fetch
      // layer's message.
      break;
  }
  return QStringLiteral("无法读取（%1）").arg(detail);
}

// What a link gives: its page's article, or a text served as text/plain.
LoadedArticle FetchLink(const std::string& url, const fetch::FetchOptions& options) {
  const fetch::FetchResult r = fetch::Fetch(url, options);
  // The cap is passed so that a kTooLarge refusal names the limit this fetch had.
  if (!r) return Refused(FetchReason(r.error(), options.max_bytes));
  const std::string& body = r->body;
  const bool html = r->content_type == "text/html" || r->content_type == "application/xhtml+xml";
  // Either the media type or the first bytes make it a page; the server's charset then goes to
  // ReadPage.
  if (html || LooksLikeHtml(body)) return ReadPage(body, r->charset);
  // Only a body that is not a page gets here, so this catches a text reply of nothing but
  // whitespace.
  if (body.find_first_not_of(" \t\r\n\f") == std::string::npos) return Refused(QStringLiteral("网页是空的"));
  // Text replies are held to the text-file cap, which can be stricter than the fetch's own byte
  // cap.
  if (body.size() > static_cast<std::size_t>(kMaxArticleFileBytes)) {
    return Refused(QStringLiteral("文本太大（最多 %1 MB）").arg(kMaxArticleFileBytes >> 20));
  }
  const TextFile text = DecodeTextBytes(QByteArray::fromStdString(body));
  if (!text.ok()) return Refused(text.problem);
  return LoadedArticle{QString(), text.text, QString()};
}

bool IsWebLink(const QUrl& url) {
  const QString scheme = url.scheme();
  // "http:foo" parses but has no host, so it is not taken as a link.
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// The link that plain text is, when it is nothing but one http(s) link.
QUrl LinkInText(const QMimeData* data) {
  if (!data->hasText()) return QUrl();
  const QString text = data->text().trimmed();
  if (text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); })) return QUrl();
  const QUrl url(text, QUrl::StrictMode);
  return IsWebLink(url) ? url : QUrl();
}

}  // namespace

LoadedArticle LoadFile(const QString& path) {
  QByteArray bytes;
  const bool named = NamesPage(path);
  // The cap follows the name alone: a file that turns out to be HTML only from its bytes is still
  // read under the text cap.
  const qint64 cap = named ? static_cast<qint64>(qilvo::kMaxPageBytes) : kMaxArticleFileBytes;
  // ReadFileBytes returns an empty string on success and a reason otherwise.
  if (QString problem = ReadFileBytes(path, cap, &bytes); !problem.isEmpty()) return Refused(problem);
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // A file named as a page is read as a page even when its bytes do not look like HTML; no charset
  // is known for a file.
  if (named || LooksLikeHtml(view)) return ReadPage(view);
  TextFile text = DecodeTextBytes(bytes);
  if (!text.ok()) return Refused(text.problem);
  return LoadedArticle{QString(), std::move(text.text), QString()};
}

LoadedArticle ReadPage(std::string_view bytes, std::string_view charset) {
  const Result<ExtractedArticle> page = ExtractArticle(bytes, ExtractOptions{charset, {}});
  if (!page) return Refused(PageReason(page.error(), bytes.size()));
  return LoadedArticle{Utf8Text(page->title), Utf8Text(page->text), QString()};
}

bool CarriesLoad(const QMimeData* data, bool external) {
  if (data == nullptr) return false;
  // A URL list always counts; a text link counts only from another program.
  return data->hasUrls() || (external && !LinkInText(data).isEmpty());
}

DropContent ReadDrop(const QMimeData* data, bool external) {
  if (data == nullptr) return DropContent{};
  if (!data->hasUrls()) {
    const QUrl link = external ? LinkInText(data) : QUrl();
    if (!link.isEmpty()) return DropContent{QString(), link, QString(), QString()};
    // Without URLs or a link there is nothing to name, so `shown` stays empty.
    return DropContent{QString(), QUrl(), QString(), QStringLiteral("只能打开文件或网页链接")};
  }
  const QList<QUrl> urls = data->urls();
  // Only a list of exactly one URL, local or http(s), is taken; every other list falls through to
  // a refusal.
  if (urls.size() == 1) {
    const QUrl& url = urls.constFirst();
    if (url.isLocalFile()) return DropContent{url.toLocalFile(), QUrl(), QString(), QString()};
    if (IsWebLink(url)) return DropContent{QString(), url, QString(), QString()};
  }
  const QString shown = urls.isEmpty() ? QString() : urls.constFirst().toDisplayString();
  return DropContent{QString(), QUrl(), shown,
                     urls.size() > 1 ? QStringLiteral("一次只能打开一个文件或链接")
                                     : QStringLiteral("只能打开本机上的文件或 http、https 网页链接")};
}

LinkLoader::LinkLoader(QObject* parent) : QObject(parent) {
  // The cap on what the fetch reads is the page cap; text replies are then held to the smaller
  // text cap in FetchLink.
  options_.allow_private = true;
  options_.max_bytes = qilvo::kMaxPageBytes;
}

LinkLoader::~LinkLoader() {
  // Every flag is set before any join, so all threads stop together instead of one after another.
  for (const std::unique_ptr<Job>& job : jobs_) job->cancel.store(true);
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (job->thread.joinable()) job->thread.join();
  }
}

void LinkLoader::load(const QUrl& url) {
  // The job in flight gets its flag set; it stays in jobs_ until its thread reports back through
  // finished().
  cancel();
  // Each Job sits behind a unique_ptr, so the address of its flag, which the fetch holds, stays
  // put when jobs_ grows.
  Job* job = jobs_.emplace_back(std::make_unique<Job>()).get();
  fetch::FetchOptions options = options_;
  options.cancel = &job->cancel;
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  try {
    job->thread = std::thread([this, job, url, address, options] {
      LoadedArticle article = FetchLink(address, options);
      // Reported on the UI thread; dropped unread if the loader is gone by
      // then (it waits for this thread first, so this call has been made).
      QMetaObject::invokeMethod(
          this, [this, job, url, article = std::move(article)] { finished(job, url, article); },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // The thread never started, so the new Job holds nothing to join. The refusal is emitted at
    // once, before load() returns.
    jobs_.pop_back();
    emit loaded(url, Refused(QStringLiteral("无法开始读取：系统资源不足")));
    return;
  }
  // current_ is set only once the thread has started.
  current_ = job;
}

void LinkLoader::cancel() {
  if (current_ == nullptr) return;
  current_->cancel.store(true);
  current_ = nullptr;
}

void LinkLoader::finished(Job* job, const QUrl& url, const LoadedArticle& article) {
  // This is decided before the job is erased; a job whose link was cancelled or replaced is joined
  // but not reported.
  const bool report = job == current_;  // not cancelled, nor replaced by a later link
  // The thread has made its last call: joining it takes no time.
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
  if (it != jobs_.end()) {
    (*it)->thread.join();
    jobs_.erase(it);
  }
  if (!report) return;
  // Cleared before the emit, so a slot connected to loaded() sees busy() false and can load
  // another link.
  current_ = nullptr;
  emit loaded(url, article);
}

}  // namespace qilvo::app
