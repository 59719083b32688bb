// cli/input.cc: reading files and standard input, and the hints for what
// cannot be read.
#include "cli/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <istream>

#include "api/errors.h"
#include "fetch/fetch.h"

namespace qilvo::cli {
namespace {

// How messages name input read from a stream, whether the path was "-" or the stream failed.
constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kSplitHint = "split it into smaller articles";

}  // namespace

// Reads in 64 KiB blocks straight from the descriptor. A regular file is checked against
// kMaxArticleBytes and its size reserved before any read. Any other kind of file is cut off once
// it passes the limit. Every failure comes back through `fail` with a reason and hint.
std::optional<Failure> ReadFile(const std::string& path, std::string* bytes) {
  // Maps an errno to the message and hint; any other errno is worded by strerror after "cannot
  // read: ".
  const auto fail = [&path](int error) {
    switch (error) {
      case ENOENT:
        return Failure{path, "no such file", "check the name and folder"};
      case EISDIR:
        return Failure{path, "is a directory", "give the article's file, or - for standard input"};
      case EACCES:
        return Failure{path, "permission denied", "check the file's permissions"};
      default:
        return Failure{path, std::string("cannot read: ") + std::strerror(error), "check the file"};
    }
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  // Opening a directory read-only can succeed, so it is caught here. `st` starts zeroed, so when
  // fstat itself fails S_ISDIR is false and errno is reported instead.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(error);
  }
  // Only a regular file has a size worth trusting; pipes and devices skip the check and the
  // reservation.
  if (S_ISREG(st.st_mode)) {
    // Larger than Qilvo takes: refused by its size, before a byte is read.
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > kMaxArticleBytes) {
      ::close(fd);
      return Failure{path, api::TooLarge("file", size).message, std::string(kSplitHint)};
    }
    bytes->reserve(size);
  }
  // A 64 KiB stack buffer; each block is appended to *bytes before the next read.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes->append(buffer, static_cast<std::size_t>(n));
      // A device or pipe says no size: it is read up to the limit only.
      if (bytes->size() > kMaxArticleBytes) {
        ::close(fd);
        // Checked after each append, so at most kMaxArticleBytes plus one block is held before the
        // partial bytes are dropped.
        bytes->clear();
        return Failure{path, api::TooLargeUnsized("text"), std::string(kSplitHint)};
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // An EINTR read is simply retried by the loop. Any other error is saved before close, which
      // may change errno.
      const int error = errno;
      ::close(fd);
      bytes->clear();
      return fail(error);
    }
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<Failure> ReadStream(std::istream& in, std::string* bytes) {
  char buffer[1 << 16];
  // A short final block sets failbit but leaves gcount above zero, so it is still appended; the
  // loop ends only when a read yields nothing.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes->append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes->size() > kMaxArticleBytes) {
      bytes->clear();
      return Failure{std::string(kStandardInput), api::TooLargeUnsized("text"), std::string(kSplitHint)};
    }
  }
  // bad() separates a real read error from the end of input, which also leaves the stream failed.
  if (in.bad()) return Failure{std::string(kStandardInput), "cannot read", "check the pipe or redirection"};
  return std::nullopt;
}

std::string SourceName(const std::string& path) { return path == "-" ? std::string(kStandardInput) : path; }

std::optional<Failure> Load(const std::string& path, Encoding encoding, std::istream& in, std::string* utf8) {
  std::string bytes;
  if (std::optional<Failure> f = path == "-" ? ReadStream(in, &bytes) : ReadFile(path, &bytes)) return f;
  return DecodeLoaded(path, encoding, std::move(bytes), utf8);
}

bool IsLink(std::string_view path) { return path.starts_with("http://") || path.starts_with("https://"); }

// Private addresses are allowed. Timeouts, connection and network failures get "try again later";
// other fetch errors get no hint.
std::optional<Failure> FetchLink(const std::string& url, Fetched* fetched) {
  fetch::FetchResult r = fetch::Fetch(url, {.allow_private = true});
  if (!r) {
    const fetch::FetchError& e = r.error();
    const bool try_again = e.kind == fetch::FetchError::Kind::kTimeout || e.kind == fetch::FetchError::Kind::kConnect ||
                           e.kind == fetch::FetchError::Kind::kNetwork;
    return Failure{url, e.message, try_again ? "try again later" : ""};
  }
  fetched->bytes = std::move(r->body);
  fetched->charset = r->charset;
  // Only these two exact content types count as HTML; any other type, including one with
  // parameters left in it, is not.
  fetched->html = r->content_type == "text/html" || r->content_type == "application/xhtml+xml";
  return std::nullopt;
}

std::optional<Failure> LoadSource(const std::string& path, const CliOptions& o, Encoding encoding, std::istream& in,
                                  Source* source) {
  std::string bytes;
  Fetched fetched;
  Encoding decode = encoding;
  if (IsLink(path)) {
    if (std::optional<Failure> f = FetchLink(path, &fetched)) return f;
    bytes = std::move(fetched.bytes);
    // A page served as plain text is an article in the charset its server named.
    if (!fetched.html && encoding == Encoding::kAuto && !fetched.charset.empty()) {
      // A charset name ParseEncodingName does not know falls back to automatic detection.
      decode = ParseEncodingName(fetched.charset).value_or(Encoding::kAuto);
    }
  } else if (std::optional<Failure> f = path == "-" ? ReadStream(in, &bytes) : ReadFile(path, &bytes)) {
    return f;
  }
  // --input html always makes a page. auto makes one when the server served HTML or IsPage finds
  // one. Any other --input value never does.
  source->page = o.input == "html" || (o.input == "auto" && (fetched.html || IsPage(path, bytes)));
  source->data = std::move(bytes);
  if (!source->page) {
    source->encoding = decode;
    return std::nullopt;
  }
  // An explicit --encoding overrides the server's charset. Under auto a file gets "", leaving the
  // page to name its own.
  source->charset = encoding == Encoding::kUtf8 ? "utf-8" : encoding == Encoding::kGb18030 ? "gb18030" : fetched.charset;
  if (IsLink(path)) source->url = path;
  return std::nullopt;
}

Failure PageFailure(const std::string& path, const Error& error) {
  return {SourceName(path), error.message,
          error.kind == Error::Kind::kNoArticle ? "nothing to summarise"
          : error.kind == Error::Kind::kNotHtml ? "give --input text if it is an article's text"
                                                : ""};
}

// The name is lowercased first, so "ARTICLE.HTM" counts as a page.
bool IsPage(const std::string& path, std::string_view bytes) {
  std::string name = path;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.ends_with(".html") || name.ends_with(".htm") || LooksLikeHtml(bytes);
}

std::optional<Failure> DecodeLoaded(const std::string& path, Encoding encoding, std::string bytes, std::string* utf8) {
  Result<std::string> text = DecodeText(bytes, encoding);
  // The raw bytes are released as soon as they are decoded, so only the text stays held.
  bytes = std::string();
  if (!text) return ArticleFailure(path, encoding, text.error());
  *utf8 = std::move(*text);
  return std::nullopt;
}

Failure ArticleFailure(const std::string& path, Encoding encoding, const Error& e) {
  std::string hint;
  switch (e.kind) {
    case Error::Kind::kInvalidUtf8:
      // For example, invalid UTF-8 read from "-" under --encoding utf-8 gives "if the text is GBK,
      // try --encoding gbk"; under auto or gbk the hint is "check the file".
      hint = encoding == Encoding::kUtf8
                 ? std::string("if the ") + (path == "-" ? "text" : "file") + " is GBK, try --encoding gbk"
                 : "check the file";
      break;
    case Error::Kind::kNulByte:
      hint = "this looks like binary data, not text";
      break;
    case Error::Kind::kNotText:
      hint = "is it text? name its encoding with --encoding";
      break;
    case Error::Kind::kOutOfMemory:
      hint = "try a smaller article, or a machine with more memory";
      break;
    default:
      break;
  }
  return Failure{SourceName(path), e.message, hint};
}

std::optional<Failure> LoadTitle(const CliOptions& o, Encoding encoding, std::istream& in, std::string* title) {
  if (!o.title_file.empty()) {
    // Standard input can feed only one of the two, and the article already takes it.
    if (o.title_file == "-" && o.files.front() == "-") {
      return Failure{"--title-file -", "standard input is already the article", "give the article as FILE"};
    }
    return Load(o.title_file, encoding, in, title);
  }
  // --title is checked as UTF-8 whatever --encoding says; only --title-file goes through the
  // chosen encoding.
  const Result<std::string> checked = DecodeText(o.title, Encoding::kUtf8);
  if (!checked) {
    return Failure{"--title", checked.error().message, "--title is always UTF-8; for a GBK headline use --title-file"};
  }
  *title = *checked;
  return std::nullopt;
}

}  // namespace qilvo::cli
