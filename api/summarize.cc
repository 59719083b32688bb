// api/summarize.cc: one summarisation run per call, over a session of its
// own, with the conversion at the edge.
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>

#include "api/errors.h"
#include "api/length_list.h"
#include "engine/base/worker_pool.h"
#include "engine/encoding/encoding.h"
#include "engine/run/run.h"
#include "engine/session/length_entries.h"
#include "engine/session/session.h"
#include "qilvo/qilvo.h"

#ifndef QILVO_VERSION
#error "QILVO_VERSION must be defined by the build"
#endif

namespace qilvo {
namespace {

// The public list of lengths is the length selector's, entry for entry, so
// that a length the API accepts always has its entry and bounds.
constexpr bool LengthsAreTheSelectorsEntries() {
  if (std::size(kLengths) != static_cast<std::size_t>(engine::kLengthEntryCount)) return false;
  for (int i = 0; i < engine::kLengthEntryCount; ++i) {
    if (kLengths[i] != engine::kLengthEntries[i].characters) return false;
  }
  return true;
}
static_assert(LengthsAreTheSelectorsEntries(), "kLengths and engine::kLengthEntries must list the same lengths");

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF

// The error for text that did not cross the boundary, its offset moved on
// by `skipped` bytes (a dropped byte-order mark) so that it counts from the
// first byte given; `what` names the text in the message ("" for the article).
Error BoundaryFailure(const engine::BoundaryError& e, std::size_t skipped, std::string_view what) {
  const std::string prefix = what.empty() ? "" : std::string(what) + ": ";
  switch (e.kind) {
    case engine::BoundaryError::Kind::kInvalidUtf8:
    case engine::BoundaryError::Kind::kInvalidUtf16:
      return api::WithPrefix(api::InvalidEncoding("UTF-8", skipped + e.offset), prefix);
    case engine::BoundaryError::Kind::kNulByte:
      return api::WithPrefix(api::NulByte(skipped + e.offset), prefix);
    case engine::BoundaryError::Kind::kNone:
    case engine::BoundaryError::Kind::kUnreadable:
      break;
  }
  return Error{Error::Kind::kInternal, prefix + "cannot convert: " + e.detail, std::nullopt};
}

// UTF-8 into engine text, one leading byte-order mark dropped: a U+FEFF
// after it is text.
engine::BoundaryError TakeText(std::string_view utf8, engine::Text* out, std::size_t* skipped) {
  *skipped = utf8.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  return engine::FromUtf8(utf8.substr(*skipped), out);
}

Language FromEngine(engine::Language language) {
  switch (language) {
    case engine::Language::kChinese: return Language::kChinese;
    case engine::Language::kEnglish: return Language::kEnglish;
    case engine::Language::kNone: break;
  }
  return Language::kNone;
}

std::string PenaltyReason(const engine::PenaltyNote& p) {
  const std::string needle = engine::ToUtf8(p.needle);
  switch (p.kind) {
    case engine::PenaltyKind::kNumeral: return "numeral " + needle + " in the first four bytes";
    case engine::PenaltyKind::kListMark: return "list mark " + needle + " in the first four bytes";
    case engine::PenaltyKind::kColon: return "colon " + needle + " in the first four bytes";
    case engine::PenaltyKind::kQuestionWord: return "question word " + needle;
    case engine::PenaltyKind::kQuestionMark: return "ends with a question mark";
  }
  return needle;
}

// The sentences as the run recorded them, in article order.
std::vector<Sentence> Sentences(const engine::Explanation& ex) {
  std::vector<Sentence> sentences;
  sentences.reserve(ex.sentences.size());
  for (std::size_t i = 0; i < ex.sentences.size(); ++i) {
    const engine::SentenceNote& note = ex.sentences[i];
    Sentence s;
    s.ordinal = static_cast<int>(i + 1);
    s.text = engine::ToUtf8(note.shown);
    s.score = note.score;
    s.rank_key = note.rank_key;
    s.rank = static_cast<int>(note.rank);
    for (const int row : note.keyword_rows) s.keywords.push_back(engine::ToUtf8(ex.scoring_keywords.at(row)));
    s.divisor = 1;
    for (const engine::PenaltyNote& p : note.penalties) {
      s.divisor *= p.divisor;
      s.penalties.push_back({PenaltyReason(p), p.divisor});
    }
    s.picked = note.fate == engine::Fate::kTaken && !note.shown.empty();
    if (note.repeat_of > 0) {
      s.reason = "repeats sentence " + std::to_string(note.repeat_of);
    } else if (note.shown.empty()) {
      s.reason = "empty once its asides and leading clause were cut";
    } else if (note.fate == engine::Fate::kPassedBound) {
      s.reason = "too long for what was left: " + std::to_string(engine::ByteLength(note.shown)) + " bytes, " +
                 std::to_string(note.bytes_left) + " of " + std::to_string(ex.bound) + " left";
    } else if (note.fate == engine::Fate::kBelowStop) {
      s.reason = "ranked below sentence " + std::to_string(ex.stop_ordinal) + ", where the taking stopped";
    }
    sentences.push_back(std::move(s));
  }
  return sentences;
}

// The fields of one summary: nobody shows the article again, so the run may
// take it over instead of copying it.
class OneRunFields : public engine::StringFields {
 public:
  engine::Text Take(engine::Field field) override {
    if (field != engine::Field::kContentBox) return Read(field);
    taken_length_ = engine::ByteLength(ContentBox);
    return std::move(ContentBox);
  }
  int64_t Length(engine::Field field) const override {
    return field == engine::Field::kContentBox && taken_length_ >= 0 ? taken_length_ : StringFields::Length(field);
  }

 private:
  int64_t taken_length_ = -1;
};

// One run. `take_article(&text)` puts the article into the run as engine
// text, or says why it cannot; it is called after the headline has been
// read in, so that a bad headline is reported first and costs no read of
// the article.
template <typename TakeArticle>
Result<Summary> Run(std::size_t article_size, TakeArticle&& take_article, const Options& options) {
  const int index = engine::LengthIndexOf(options.length);
  if (index < 0) {
    return Error{Error::Kind::kInvalidLength,
                 "length " + std::to_string(options.length) + " is not one of " + LengthList(), std::nullopt};
  }
  if (article_size > kMaxArticleBytes) return api::TooLarge("article", article_size);
  OneRunFields fields;
  std::size_t skipped = 0;
  const engine::BoundaryError e = TakeText(options.title, &fields.TitleBox, &skipped);
  if (!e.ok()) return BoundaryFailure(e, skipped, "headline");
  if (std::optional<Error> failure = take_article(&fields.ContentBox)) return std::move(*failure);
  fields.LengthSelector = index;

  engine::Session session(fields);
  engine::Explanation explanation;
  if (options.explain) session.explanation = &explanation;
  const engine::Language language = engine::StartSummary(session);

  Summary summary;
  summary.language = FromEngine(language);
  if (options.explain) summary.sentences.emplace();
  if (language == engine::Language::kNone) return summary;  // a fresh session shows nothing
  summary.summary = engine::ToUtf8(fields.SummaryBox);
  summary.keyword_line = engine::ToUtf8(fields.KeywordLabel);
  summary.status_line = engine::ToUtf8(fields.StatusLabel);
  const engine::Table& keywords = session.KeywordTable;
  summary.keywords.reserve(static_cast<std::size_t>(engine::RowCount(keywords)));
  for (int64_t r = 0; r < engine::RowCount(keywords); ++r) {
    summary.keywords.push_back({engine::ToUtf8(engine::GetCell(keywords, r, engine::kKeywordText)),
                                engine::GetNumber(keywords, r, engine::kKeywordWeight)});
  }
  if (options.explain) summary.sentences = Sentences(explanation);
  return summary;
}

}  // namespace

const char* Version() { return QILVO_VERSION; }

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::kChinese: return "chinese";
    case Language::kEnglish: return "english";
    case Language::kNone: break;
  }
  return "none";
}

std::string_view ErrorKindName(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::kInvalidUtf8: return "invalid_utf8";
    case Error::Kind::kNulByte: return "nul_byte";
    case Error::Kind::kNotText: return "not_text";
    case Error::Kind::kInvalidLength: return "invalid_length";
    case Error::Kind::kTooLarge: return "too_large";
    case Error::Kind::kOutOfMemory: return "out_of_memory";
    case Error::Kind::kNotHtml: return "not_html";
    case Error::Kind::kNoArticle: return "no_article";
    case Error::Kind::kInternal: break;
  }
  return "internal";
}

namespace {

// UTF-8 into the run; `handed_over`, when not null, holds the article and is
// freed once it has been read in.
Result<Summary> RunUtf8(std::string_view article, std::string* handed_over, const Options& options) {
  return Run(
      article.size(),
      [&](engine::Text* text) -> std::optional<Error> {
        std::size_t skipped = 0;
        const engine::BoundaryError e = TakeText(article, text, &skipped);
        if (handed_over) std::string().swap(*handed_over);
        if (!e.ok()) return BoundaryFailure(e, skipped, "");
        return std::nullopt;
      },
      options);
}

// File bytes as engine text, as DecodeText and then TakeText make them.
// GB18030 goes straight in, engine text being GB18030 itself, and UTF-8 is
// read where it lies: no UTF-8 copy is made of either.
std::optional<Error> BytesIn(std::string_view bytes, Encoding encoding, engine::Text* text) {
  constexpr std::string_view kGb18030Bom = "\x84\x31\x95\x33";  // U+FEFF
  const auto take_utf8 = [text](std::string_view utf8) -> std::optional<Error> {
    std::size_t skipped = 0;
    const engine::BoundaryError e = TakeText(utf8, text, &skipped);
    if (!e.ok()) return BoundaryFailure(e, skipped, "");
    return std::nullopt;
  };
  if (encoding == Encoding::kUtf8 || (encoding == Encoding::kAuto && bytes.starts_with(kByteOrderMark))) {
    return take_utf8(bytes);  // checked on the way in, with DecodeText's messages
  }
  if (encoding == Encoding::kAuto && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
    Result<std::string> utf8 = DecodeText(bytes, encoding);  // UTF-16: rare enough to go through UTF-8
    if (!utf8) return utf8.error();
    return take_utf8(*utf8);
  }
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) return api::NulByte(nul);
  engine::BoundaryError utf8_error;
  if (encoding == Encoding::kAuto && (utf8_error = engine::CheckUtf8(bytes)).ok()) return take_utf8(bytes);
  // A mark read as U+FEFF is dropped, once, as Summarize drops it.
  const std::size_t skipped = bytes.starts_with(kGb18030Bom) ? kGb18030Bom.size() : 0;
  std::size_t first_bad = std::string_view::npos;
  engine::FromGb18030(bytes.substr(skipped), text, &first_bad);
  if (encoding == Encoding::kAuto && first_bad != std::string_view::npos) {
    text->clear();
    return Error{Error::Kind::kNotText,
                 "neither UTF-8 (invalid " + api::AtByteOffset(utf8_error.offset) + ") nor GB18030 (invalid " +
                     api::AtByteOffset(skipped + first_bad) + ")",
                 skipped + first_bad};
  }
  return std::nullopt;
}

// Bytes into the run: read in first, as DecodeText would read them before
// Summarize saw them, so that their errors come first too. `handed_over`,
// when not null, holds the bytes and is freed once they have been read in.
Result<Summary> RunBytes(std::string_view bytes, std::string* handed_over, Encoding encoding,
                         const Options& options) {
  const std::size_t size = bytes.size();
  if (size > kMaxArticleBytes) return api::TooLarge("article", size);
  engine::Text article;
  std::optional<Error> failure = BytesIn(bytes, encoding, &article);
  if (handed_over) std::string().swap(*handed_over);
  if (failure) return std::move(*failure);
  return Run(
      size,
      [&article](engine::Text* text) -> std::optional<Error> {
        *text = std::move(article);
        return std::nullopt;
      },
      options);
}

}  // namespace

Result<Summary> Summarize(std::string_view article, const Options& options) {
  try {
    return RunUtf8(article, nullptr, options);
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("article");
  } catch (const std::length_error&) {
    return api::OutOfMemory("article");
  }
}

Result<Summary> Summarize(std::string&& article, const Options& options) {
  try {
    return RunUtf8(article, &article, options);
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("article");
  } catch (const std::length_error&) {
    return api::OutOfMemory("article");
  }
}

Result<Summary> SummarizeBytes(std::string_view bytes, Encoding encoding, const Options& options) {
  try {
    return RunBytes(bytes, nullptr, encoding, options);
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("article");
  } catch (const std::length_error&) {
    return api::OutOfMemory("article");
  }
}

Result<Summary> SummarizeBytes(std::string&& bytes, Encoding encoding, const Options& options) {
  try {
    return RunBytes(bytes, &bytes, encoding, options);
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("article");
  } catch (const std::length_error&) {
    return api::OutOfMemory("article");
  }
}

std::vector<Result<Summary>> SummarizeMany(const std::vector<Article>& articles, int length, bool explain,
                                           int workers) {
  std::vector<std::optional<Result<Summary>>> slots(articles.size());
  engine::ParallelFor(articles.size(), workers, [&](std::size_t i) {
    slots[i].emplace(Summarize(articles[i].text, {articles[i].title, length, explain}));
  });
  std::vector<Result<Summary>> results;
  results.reserve(articles.size());
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace qilvo
