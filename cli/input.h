// cli/input.h: qilvo-cli's input: files and standard input, read whole and
// decoded into UTF-8.
//
// A file or stream is read into memory at once (a regular file's size is
// reserved first), then decoded with DecodeText: for a moment the bytes and
// the text are both held, about twice the file. A file larger than Qilvo
// takes (kMaxArticleBytes) is refused by its size before it is read; a
// stream or device, once it has given more than that. Every failure is a Failure
// naming the file, or "standard input", with a hint; nothing is written
// here. No state; any thread (standard input by one thread at a time).
#ifndef QILVO_CLI_INPUT_H_
#define QILVO_CLI_INPUT_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "cli/options.h"
#include "qilvo/qilvo.h"

namespace qilvo::cli {

// Reads the whole file at `path` into *bytes; on failure *bytes is empty.
std::optional<Failure> ReadFile(const std::string& path, std::string* bytes);

// Reads all of `in` into *bytes.
std::optional<Failure> ReadStream(std::istream& in, std::string* bytes);

// How messages name `path`: "standard input" for "-".
std::string SourceName(const std::string& path);

// Reads a file, or standard input for "-", and decodes it into UTF-8.
std::optional<Failure> Load(const std::string& path, Encoding encoding, std::istream& in, std::string* utf8);

// The bytes read from `path` decoded into UTF-8, as Load does.
std::optional<Failure> DecodeLoaded(const std::string& path, Encoding encoding, std::string bytes, std::string* utf8);

// Whether the input is a web page: by its name (.html, .htm) or by its start
// ("<!doctype html" or "<html", in any letter case, after a byte-order mark
// and white space).
bool IsPage(const std::string& path, std::string_view bytes);

// Whether `path` is a link to fetch: it starts http:// or https://.
bool IsLink(std::string_view path);

// What a link gave: the page's bytes, and what its server said of them.
struct Fetched {
  std::string bytes;
  std::string charset;  // from the Content-Type; "" for none
  bool html = false;    // served as an HTML page
};

// Fetches `url` (see fetch/fetch.h): at most kMaxArticleBytes, any address
// (the user's own network is theirs to read). A failure names the link.
std::optional<Failure> FetchLink(const std::string& url, Fetched* fetched);

// One input, read and ready to run: an article's text, or a web page's
// bytes and how to read them.
struct Source {
  bool page = false;
  std::string data;     // the article's text (UTF-8), or the page's bytes
  std::string charset;  // a page: the charset to read it in, --encoding's or its server's; "" to let it say
  std::string url;      // a page behind a link: the link
};

// Reads a file or standard input ("-"), or fetches a link, and makes it a
// Source: a page when --input says so, or (auto) when it was served as
// HTML or IsPage finds one; else the text, decoded per `encoding` (a text
// behind a link in the charset its server named, unless --encoding says).
std::optional<Failure> LoadSource(const std::string& path, const CliOptions& o, Encoding encoding, std::istream& in,
                                  Source* source);

// The line for a page that holds no article, or that is not one.
Failure PageFailure(const std::string& path, const Error& error);

// The headline as UTF-8: --title as it is, or --title-file decoded.
std::optional<Failure> LoadTitle(const CliOptions& o, Encoding encoding, std::istream& in, std::string* title);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_INPUT_H_
