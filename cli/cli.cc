// cli/cli.cc: qilvo-cli's run: the arguments, then one article or a batch.
//
// The steps of one article, each of which may end the program: parse the
// arguments, read and decode the headline, read and decode the article, run,
// build the whole output, write it. Until the last step nothing reaches
// `out`, so a failure anywhere leaves standard output empty. Several files
// and --jsonl go to the batch drivers of batch.h instead.
#include "cli/cli.h"

#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/batch.h"
#include "cli/input.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "qilvo/qilvo.h"

namespace qilvo::cli {
namespace {

// Writes a summary as --format asks: one line of JSON, or its three lines
// of text (and the explanation), in the output encoding. The code says
// whether the article was Chinese or English.
int WriteSummary(const Summary& s, bool json, Encoding encoding, std::ostream& out, std::ostream& err) {
  std::string output;
  if (json) {
    AppendJson(output, s);
    output += '\n';
  } else if (s.language != Language::kNone) {
    output = s.summary + "\n" + s.keyword_line + "\n" + s.status_line + "\n";
    if (s.sentences) output += ExplainText(*s.sentences);
    if (encoding == Encoding::kGb18030) output = EncodeGb18030(output);
  }
  return Emit(out, err, output, s.language == Language::kNone ? kExitNoLanguage : kExitSummarised);
}

// A web page: its article (--extract), or the article's summary with the
// page's headline unless one was given.
int SummarisePage(const CliOptions& o, Encoding encoding, std::string title, const Source& page, std::ostream& out,
                  std::ostream& err) {
  const std::string& path = o.files.front();
  const Result<ExtractedArticle> article = ExtractArticle(page.data, {.charset = page.charset, .url = page.url});
  if (!article) {
    WriteMessage(err, PageFailure(path, article.error()));
    return kExitUsage;
  }
  const bool json = o.format == "json";
  if (o.extract) {
    std::string output = json ? ToJson(*article) + "\n" : article->text + "\n";
    if (!json && encoding == Encoding::kGb18030) output = EncodeGb18030(output);
    return Emit(out, err, output, kExitSummarised);
  }
  if (title.empty()) title = article->title;
  const Result<Summary> result = Summarize(article->text, {title, o.length, o.explain});
  if (!result) {
    WriteMessage(err, {SourceName(path), result.error().message, ""});
    return kExitUsage;
  }
  if (result->language == Language::kNone) {
    WriteMessage(err, {SourceName(path), "neither Chinese nor English", "nothing to summarise"});
  }
  return WriteSummary(*result, json, encoding, out, err);
}

// One article, from a file, standard input or a link: three lines of text
// (and the explanation), or one line of JSON.
int SummariseOne(const CliOptions& o, Encoding encoding, std::istream& in, std::ostream& out, std::ostream& err) {
  // The headline first: it is small, and a bad one should not cost a read of
  // a large article.
  const std::string& path = o.files.front();
  std::string title;
  Source source;
  std::optional<Failure> failure = LoadTitle(o, encoding, in, &title);
  if (!failure) failure = LoadSource(path, o, encoding, in, &source);
  if (failure) {
    WriteMessage(err, *failure);
    return kExitUsage;
  }
  if (source.page) return SummarisePage(o, encoding, std::move(title), source, out, err);
  if (o.extract) {
    WriteMessage(err, {SourceName(path), "not a web page", "--extract reads HTML; give --input html to force it"});
    return kExitUsage;
  }

  const bool empty = source.data.empty();
  const Result<Summary> result = Summarize(std::move(source.data), {title, o.length, o.explain});
  if (!result) {
    WriteMessage(err, {SourceName(path), result.error().message,
                       result.error().kind == Error::Kind::kOutOfMemory
                           ? "try a smaller article, or a machine with more memory"
                           : ""});
    return kExitUsage;
  }
  if (result->language == Language::kNone) {
    WriteMessage(err, {SourceName(path), empty ? "empty article" : "neither Chinese nor English",
                       "nothing to summarise"});
  }
  return WriteSummary(*result, o.format == "json", encoding, out, err);
}

}  // namespace

int Run(int argc, char** argv, const Streams& io) {
  std::ostream& err = io.err;
  CliOptions options;
  if (std::optional<int> code = ParseArguments(argc, argv, options, io.out, err)) return *code;
  const Encoding encoding = *ParseEncodingName(options.encoding);
  try {
    if (options.jsonl || options.files.size() > 1) return SummariseBatch(options, encoding, io);
    return SummariseOne(options, encoding, io.in, io.out, err);
  } catch (const std::bad_alloc&) {
    // Reading a huge article can exhaust memory. Like any other input the
    // tool cannot take, it is one line and exit 2, with nothing written to
    // standard output: the output is built whole before it is written.
    WriteMessage(err, {SourceName(options.files.front()), "article too large for the memory available",
                       "try a smaller article, or a machine with more memory"});
    return kExitUsage;
  }
}

int Run(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err) {
  return Run(argc, argv, Streams{.in = in, .out = out, .err = err});
}

}  // namespace qilvo::cli
