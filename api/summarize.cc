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

// `handed_over`, when not null, holds the article and is freed once it has
// been read in.
Result<Summary> Run(std::string_view article, std::string* handed_over, const Options& options) {
  const int index = engine::LengthIndexOf(options.length);
  if (index < 0) {
    return Error{Error::Kind::kInvalidLength,
                 "length " + std::to_string(options.length) + " is not one of " + LengthList(), std::nullopt};
  }
  if (article.size() > kMaxArticleBytes) return api::TooLarge("article", article.size());
  OneRunFields fields;
  std::size_t skipped = 0;
  engine::BoundaryError e = TakeText(options.title, &fields.TitleBox, &skipped);
  if (!e.ok()) return BoundaryFailure(e, skipped, "headline");
  e = TakeText(article, &fields.ContentBox, &skipped);
  if (handed_over) std::string().swap(*handed_over);
  if (!e.ok()) return BoundaryFailure(e, skipped, "");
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

Result<Summary> Summarize(std::string_view article, const Options& options) {
  try {
    return Run(article, nullptr, options);
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("article");
  } catch (const std::length_error&) {
    return api::OutOfMemory("article");
  }
}

Result<Summary> Summarize(std::string&& article, const Options& options) {
  try {
    return Run(article, &article, options);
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
