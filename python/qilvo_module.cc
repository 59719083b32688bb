// python/qilvo_module.cc: qilvo._qilvo, Qilvo's public C++ API for Python.
//
// People use the package in python/qilvo/, which documents every argument;
// this module only carries texts in and results out. A text arrives as a
// str (the run reads the str's own UTF-8, no copy) or as a bytes-like object
// (read as DecodeText reads them, as qilvo-cli reads a file). Every run happens with
// the GIL released, so Python threads, Dask's threads and the pool of
// summarize_many summarise articles side by side; Python objects are made
// only with the GIL held, by the calling thread (summarize_many does that
// while its pool runs). Results come back as plain
// tuples, which the package wraps:
//
//   (fields, None)                  fields = (language, summary, keyword_line,
//                                   status_line, keywords, sentences or None,
//                                   json)
//   (None, (kind, message, offset)) an error, offset None where there is none
//
// `json` is the run's JSON as the library writes it (qilvo-cli --format
// json's line), written on the run's thread without the GIL, so that
// Summary.to_json needs no second trip through C++.
//
// A web page comes the same way as an article: a str is the page already
// decoded (its UTF-8 is read with the charset "utf-8", whatever its <meta>
// says), bytes are the page as served or saved, decoded by ExtractArticle.
// extract() gives the article's fields as a tuple of nine strings, in the
// order of ExtractedArticle, or an error as above.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/worker_pool.h"
#include "qilvo/qilvo.h"

namespace py = pybind11;

namespace {

// One text as a run will read it.
struct Input {
  py::object keep;             // holds the Python object `borrowed` points into
  std::string owned;           // a copy, for buffers that may change while the run reads them
  std::string_view borrowed;   // into `keep`, unless copied
  bool copied = false;
  bool decode = false;         // file or page bytes: decoded first; a str is UTF-8 already
  std::optional<qilvo::Error> error;  // a str that has no UTF-8 form (a lone surrogate), or a
                                      // buffer larger than Qilvo takes

  // The text's bytes, found anew each time: an Input may move, and a short
  // copy moves with it.
  std::string_view bytes() const { return copied ? std::string_view(owned) : borrowed; }
};

// What every article of one call shares. With `pages`, every article is a
// web page, summarised as SummarizePage does.
struct Request {
  qilvo::Encoding encoding = qilvo::Encoding::kAuto;
  int length = qilvo::kDefaultLength;
  bool explain = false;
  bool pages = false;
  std::string charset;  // for pages given as bytes: the charset from outside, may be empty
  std::string url;      // for one page: its address, may be empty
};

// A page given as a str is UTF-8 whatever it says of itself; bytes are read
// as a browser reads them, with the charset from outside if there is one.
qilvo::ExtractOptions PageOptions(const Input& page, std::string_view charset, std::string_view url) {
  return {.charset = page.decode ? charset : std::string_view("utf-8"), .url = url};
}

// `what` names the text in messages: "article", "headline", "page 3".
// None is no headline, but no article or page.
enum class Role { kArticle, kHeadline, kPage };
Input TakeText(const py::handle& object, const std::string& what, Role role) {
  Input in;
  if (object.is_none() && role == Role::kHeadline) return in;
  PyObject* o = object.ptr();
  if (PyUnicode_Check(o)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(o, &size);
    if (utf8 != nullptr) {
      in.keep = py::reinterpret_borrow<py::object>(object);
      in.borrowed = std::string_view(utf8, static_cast<std::size_t>(size));
      return in;
    }
    // A lone surrogate (from surrogateescape or a broken file read) has no
    // UTF-8 form: report it like invalid UTF-8, at the byte where it would
    // stand.
    py::error_already_set failure;
    if (!failure.matches(PyExc_UnicodeEncodeError)) throw failure;
    Py_ssize_t start = 0;
    if (PyUnicodeEncodeError_GetStart(failure.value().ptr(), &start) != 0) throw py::error_already_set();
    PyObject* head = PyUnicode_Substring(o, 0, start);
    const char* head_utf8 = head == nullptr ? nullptr : PyUnicode_AsUTF8AndSize(head, &size);
    Py_XDECREF(head);
    if (head_utf8 == nullptr) throw py::error_already_set();
    const auto offset = static_cast<std::size_t>(size);
    in.error = qilvo::Error{qilvo::Error::Kind::kInvalidUtf8,
                            "lone surrogate (no UTF-8 form) at byte offset " + std::to_string(offset), offset};
    return in;
  }
  if (PyBytes_Check(o)) {  // immutable: read in place
    in.keep = py::reinterpret_borrow<py::object>(object);
    in.borrowed = std::string_view(PyBytes_AS_STRING(o), static_cast<std::size_t>(PyBytes_GET_SIZE(o)));
    in.decode = true;
    return in;
  }
  if (PyObject_CheckBuffer(o)) {  // bytearray, memoryview, mmap...: copied
    Py_buffer view;
    if (PyObject_GetBuffer(o, &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    const std::string_view bytes(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
    if (bytes.size() > (role == Role::kPage ? qilvo::kMaxPageBytes : qilvo::kMaxArticleBytes)) {
      // Refused by its size, as DecodeText and ExtractArticle do (in their
      // words), before a copy is made.
      in.error = role == Role::kPage ? qilvo::ExtractArticle(bytes).error() : qilvo::DecodeText(bytes).error();
      PyBuffer_Release(&view);
      return in;
    }
    in.owned.assign(bytes);
    PyBuffer_Release(&view);
    in.copied = true;
    in.decode = true;
    return in;
  }
  throw py::type_error(what + " must be str or bytes, not " + std::string(Py_TYPE(o)->tp_name));
}

qilvo::Error WithPrefix(qilvo::Error error, std::string_view prefix) {
  error.message.insert(0, prefix);
  return error;
}

// One run, without the GIL. The headline is looked at first, as Summarize
// does.
qilvo::Result<qilvo::Summary> Run(const Input& article, const Input& title, const Request& request) {
  try {
    std::string title_utf8;
    std::string_view title_text = title.bytes();
    if (title.error) return WithPrefix(*title.error, "headline: ");
    if (title.decode) {
      qilvo::Result<std::string> decoded = qilvo::DecodeText(title.bytes(), request.encoding);
      if (!decoded) return WithPrefix(decoded.error(), "headline: ");
      title_utf8 = std::move(*decoded);
      title_text = title_utf8;
    }
    if (article.error) return *article.error;
    const qilvo::Options options{.title = title_text, .length = request.length, .explain = request.explain};
    if (request.pages) {
      return qilvo::SummarizePage(article.bytes(), PageOptions(article, request.charset, request.url), options);
    }
    // File bytes are read in where they lie: GBK goes into the run as it is.
    if (article.decode) return qilvo::SummarizeBytes(article.bytes(), request.encoding, options);
    return qilvo::Summarize(article.bytes(), options);
  } catch (const std::bad_alloc&) {
    return qilvo::Error{qilvo::Error::Kind::kOutOfMemory, "article too large for the memory available", {}};
  } catch (const std::length_error&) {
    return qilvo::Error{qilvo::Error::Kind::kOutOfMemory, "article too large for the memory available", {}};
  } catch (const std::exception& e) {  // never from the API; a worker thread must not die of it
    return qilvo::Error{qilvo::Error::Kind::kInternal, e.what(), {}};
  }
}

// A run and its JSON, both made without the GIL.
struct Outcome {
  qilvo::Result<qilvo::Summary> result;
  std::string json;  // when result is ok
};

Outcome RunWithJson(const Input& article, const Input& title, const Request& request) {
  Outcome outcome{Run(article, title, request), {}};
  if (outcome.result) {
    try {
      qilvo::AppendJson(outcome.json, *outcome.result);
    } catch (const std::bad_alloc&) {
      outcome.result = qilvo::Error{qilvo::Error::Kind::kOutOfMemory, "article too large for the memory available", {}};
    }
  }
  return outcome;
}

// One page's article, without the GIL.
qilvo::Result<qilvo::ExtractedArticle> RunExtract(const Input& page, const Request& request) {
  if (page.error) return *page.error;
  try {
    return qilvo::ExtractArticle(page.bytes(), PageOptions(page, request.charset, request.url));
  } catch (const std::exception& e) {  // never from the API
    return qilvo::Error{qilvo::Error::Kind::kInternal, e.what(), {}};
  }
}

py::tuple PenaltiesToPython(const std::vector<qilvo::Penalty>& penalties) {
  py::tuple out(penalties.size());
  for (std::size_t i = 0; i < penalties.size(); ++i) out[i] = py::make_tuple(penalties[i].reason, penalties[i].divisor);
  return out;
}

py::tuple SentenceToPython(const qilvo::Sentence& s) {
  py::tuple keywords(s.keywords.size());
  for (std::size_t i = 0; i < s.keywords.size(); ++i) keywords[i] = py::str(s.keywords[i]);
  return py::make_tuple(s.ordinal, s.text, s.score, s.rank_key, s.rank, std::move(keywords), s.divisor,
                        PenaltiesToPython(s.penalties), s.picked, s.reason);
}

py::tuple ErrorToPython(const qilvo::Error& e) {
  py::object offset = e.offset ? py::object(py::int_(*e.offset)) : py::object(py::none());
  return py::make_tuple(py::none(), py::make_tuple(py::str(std::string(qilvo::ErrorKindName(e.kind))), e.message,
                                                   std::move(offset)));
}

py::tuple ToPython(const Outcome& outcome) {
  const qilvo::Result<qilvo::Summary>& result = outcome.result;
  if (!result) return ErrorToPython(result.error());
  const qilvo::Summary& s = *result;
  py::tuple keywords(s.keywords.size());
  for (std::size_t i = 0; i < s.keywords.size(); ++i) keywords[i] = py::make_tuple(s.keywords[i].text, s.keywords[i].weight);
  py::object sentences = py::none();
  if (s.sentences) {
    py::tuple all(s.sentences->size());
    for (std::size_t i = 0; i < s.sentences->size(); ++i) all[i] = SentenceToPython((*s.sentences)[i]);
    sentences = std::move(all);
  }
  py::tuple fields = py::make_tuple(qilvo::LanguageName(s.language), s.summary, s.keyword_line, s.status_line,
                                    std::move(keywords), std::move(sentences), outcome.json);
  return py::make_tuple(std::move(fields), py::none());
}

py::tuple ArticleToPython(const qilvo::Result<qilvo::ExtractedArticle>& result) {
  if (!result) return ErrorToPython(result.error());
  const qilvo::ExtractedArticle& a = *result;
  py::tuple fields = py::make_tuple(a.title, a.text, a.byline, a.published, a.site_name, a.url, a.lang, a.encoding,
                                    a.encoding_source);
  return py::make_tuple(std::move(fields), py::none());
}

Request MakeRequest(const std::string& encoding, int length, bool explain) {
  const std::optional<qilvo::Encoding> parsed = qilvo::ParseEncodingName(encoding);
  if (!parsed) {
    throw py::value_error("unknown encoding '" + encoding +
                          "': use auto, utf-8 (utf8), gbk, gb18030, gb2312 or cp936");
  }
  Request request;
  request.encoding = *parsed;
  request.length = length;
  request.explain = explain;
  return request;
}

// `html`: the article is a web page, read with `charset` (bytes only) and
// `url`.
py::tuple Summarize(const py::handle& article, const py::handle& title, int length, bool explain,
                    const std::string& encoding, bool html, const std::string& charset, const std::string& url) {
  Request request = MakeRequest(encoding, length, explain);
  request.pages = html;
  request.charset = charset;
  request.url = url;
  const Input article_in = TakeText(article, html ? "page" : "article", html ? Role::kPage : Role::kArticle);
  const Input title_in = TakeText(title, "headline", Role::kHeadline);
  std::optional<Outcome> outcome;
  {
    py::gil_scoped_release release;
    outcome.emplace(RunWithJson(article_in, title_in, request));
  }
  return ToPython(*outcome);
}

py::tuple Extract(const py::handle& page, const std::string& charset, const std::string& url) {
  Request request;
  request.charset = charset;
  request.url = url;
  const Input page_in = TakeText(page, "page", Role::kPage);
  std::optional<qilvo::Result<qilvo::ExtractedArticle>> result;
  {
    py::gil_scoped_release release;
    result.emplace(RunExtract(page_in, request));
  }
  return ArticleToPython(*result);
}

// Articles on `workers` threads, one run each, results in input order: each
// is exactly what Summarize gives for its article.
//
// The calling thread keeps the GIL only for the Python side of the work,
// and does it while the pool runs: it takes in the articles a few ahead of
// the runs (a window of engine::kInFlightPerThread per worker) and turns
// each result into Python objects as soon as it and those before it are
// done, waiting without the GIL in between. Done before the runs and after
// them, as it once was, that work was a part of every call that no number
// of workers shortened; now only the last result's conversion is left
// after the runs. Memory follows the window, not the batch: each run's
// strings are freed once Python has its own.
py::list SummarizeMany(const py::sequence& articles, const py::object& titles, int length, bool explain,
                       const std::string& encoding, int workers, bool html, const std::string& charset) {
  Request request = MakeRequest(encoding, length, explain);
  request.pages = html;
  request.charset = charset;
  const std::size_t n = py::len(articles);
  const bool have_titles = !titles.is_none();
  const py::sequence title_seq = have_titles ? py::sequence(titles) : py::sequence();
  if (have_titles && py::len(title_seq) != n) {
    throw py::value_error("titles has " + std::to_string(py::len(title_seq)) + " items for " + std::to_string(n) +
                          " texts");
  }
  py::list out(n);
  if (n == 0) return out;

  // Article i runs from slot i % window: the articles in flight are
  // consecutive and fewer than that. A worker owns a slot's outcome until it
  // sets `done`; the calling thread owns the slot otherwise.
  struct Slot {
    Input article, title;
    std::optional<Outcome> outcome;
    bool done = false;  // under `mutex`
  };
  const auto threads = static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), 1, n));
  const std::size_t window = qilvo::engine::kInFlightPerThread * static_cast<std::size_t>(threads);
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable ready;
  // After the slots: a conversion that throws leaves the pool to finish
  // its runs and join before the slots go.
  qilvo::engine::WorkerPool pool(threads);

  std::size_t submitted = 0;
  for (std::size_t next = 0; next < n; ++next) {
    for (; submitted < n && submitted - next < window; ++submitted) {
      Slot& slot = slots[submitted % window];
      const std::string index = std::to_string(submitted);
      slot.article = html ? TakeText(articles[submitted], "page " + index, Role::kPage)
                          : TakeText(articles[submitted], "article " + index, Role::kArticle);
      slot.title = have_titles ? TakeText(title_seq[submitted], "headline " + index, Role::kHeadline) : Input{};
      pool.Submit([&slot, &request, &mutex, &ready] {
        Outcome outcome = RunWithJson(slot.article, slot.title, request);
        {
          const std::lock_guard lock(mutex);
          slot.outcome.emplace(std::move(outcome));
          slot.done = true;
        }
        ready.notify_one();
      });
    }
    Slot& slot = slots[next % window];
    {
      py::gil_scoped_release release;
      std::unique_lock lock(mutex);
      ready.wait(lock, [&slot] { return slot.done; });
    }
    out[next] = ToPython(*slot.outcome);
    slot = Slot{};  // the run's strings, and the texts' Python objects (with the GIL)
  }
  return out;
}

// ---------------------------------------------------------------------------
// A Summary made in Python (by hand, or by dataclasses.replace) has no JSON
// of a run: it is written from its fields, by the same writer.

qilvo::Language LanguageFromName(const std::string& name) {
  if (name == "chinese") return qilvo::Language::kChinese;
  if (name == "english") return qilvo::Language::kEnglish;
  if (name == "none") return qilvo::Language::kNone;
  throw py::value_error("language must be chinese, english or none, not '" + name + "'");
}

qilvo::Sentence SentenceFromPython(const py::handle& item) {
  const py::sequence f = py::reinterpret_borrow<py::sequence>(item);
  qilvo::Sentence s;
  s.ordinal = f[0].cast<int>();
  s.text = f[1].cast<std::string>();
  s.score = f[2].cast<double>();
  s.rank_key = f[3].cast<int>();
  s.rank = f[4].cast<int>();
  for (const py::handle k : f[5]) s.keywords.push_back(k.cast<std::string>());
  s.divisor = f[6].cast<double>();
  for (const py::handle p : f[7]) {
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(p);
    s.penalties.push_back({pair[0].cast<std::string>(), pair[1].cast<double>()});
  }
  s.picked = f[8].cast<bool>();
  s.reason = f[9].cast<std::string>();
  return s;
}

// The one line qilvo-cli --format json would print for these fields.
std::string FieldsToJson(const py::sequence& fields) {
  qilvo::Summary s;
  s.language = LanguageFromName(fields[0].cast<std::string>());
  s.summary = fields[1].cast<std::string>();
  s.keyword_line = fields[2].cast<std::string>();
  s.status_line = fields[3].cast<std::string>();
  for (const py::handle k : fields[4]) {
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(k);
    s.keywords.push_back({pair[0].cast<std::string>(), pair[1].cast<double>()});
  }
  const py::object sentences = fields[5];
  if (!sentences.is_none()) {
    s.sentences.emplace();
    for (const py::handle item : sentences) s.sentences->push_back(SentenceFromPython(item));
  }
  return qilvo::ToJson(s);
}

// The one line qilvo-cli --extract --format json would print for an
// article's nine fields.
std::string ArticleFieldsToJson(const py::sequence& fields) {
  if (py::len(fields) != 9) throw py::value_error("an article has nine fields");
  const auto field = [&fields](std::size_t i) { return fields[i].cast<std::string>(); };
  return qilvo::ToJson(qilvo::ExtractedArticle{field(0), field(1), field(2), field(3), field(4), field(5), field(6),
                                               field(7), field(8)});
}

// Seconds spent inside `repeat` calls of Summarize on one UTF-8 article,
// timed in C++: what a call costs without Python, for the benchmark of the
// call overhead.
double TimeSummarize(const std::string& article, const std::string& title, int length, bool explain, int repeat) {
  py::gil_scoped_release release;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    const qilvo::Result<qilvo::Summary> r = qilvo::Summarize(article, {.title = title, .length = length, .explain = explain});
    if (!r) throw std::invalid_argument(r.error().message);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PYBIND11_MODULE(_qilvo, m) {
  m.doc() = "Qilvo's C++ API; use the qilvo package, which documents it.";
  py::tuple lengths(std::size(qilvo::kLengths));
  for (std::size_t i = 0; i < std::size(qilvo::kLengths); ++i) lengths[i] = qilvo::kLengths[i];
  m.attr("LENGTHS") = std::move(lengths);
  m.attr("DEFAULT_LENGTH") = qilvo::kDefaultLength;
  m.def("version", &qilvo::Version);
  m.attr("MAX_ARTICLE_BYTES") = qilvo::kMaxArticleBytes;
  m.attr("MAX_PAGE_BYTES") = qilvo::kMaxPageBytes;
  m.def("summarize", &Summarize, py::arg("article"), py::arg("title"), py::arg("length"), py::arg("explain"),
        py::arg("encoding"), py::arg("html") = false, py::arg("charset") = "", py::arg("url") = "");
  m.def("summarize_many", &SummarizeMany, py::arg("articles"), py::arg("titles"), py::arg("length"),
        py::arg("explain"), py::arg("encoding"), py::arg("workers"), py::arg("html") = false,
        py::arg("charset") = "");
  m.def("extract", &Extract, py::arg("page"), py::arg("charset"), py::arg("url"));
  m.def("fields_to_json", &FieldsToJson, py::arg("fields"));
  m.def("article_fields_to_json", &ArticleFieldsToJson, py::arg("fields"));
  m.def("_time_summarize", &TimeSummarize, py::arg("article"), py::arg("title"), py::arg("length"),
        py::arg("explain"), py::arg("repeat"));
}
