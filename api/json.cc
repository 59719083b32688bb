// api/json.cc: a summary as one line of JSON.
//
// Written with Qilvo's own writer (api/json_writer.h): the shape is small and
// fixed, the strings are UTF-8 by construction, and the numbers come out in
// the form the tables store them in.
#include <algorithm>

#include "api/json_writer.h"
#include "qilvo/qilvo.h"

namespace qilvo {
namespace {

void AppendPenalty(std::string& out, const Penalty& p) {
  json::ObjectWriter o(out);
  o.String("reason", p.reason).Number("divisor", p.divisor);
  o.Close();
}

void AppendSentence(std::string& out, const Sentence& s) {
  json::ObjectWriter o(out);
  o.Number("ordinal", s.ordinal)
      .String("text", s.text)
      .Number("score", s.score)
      .Number("rank_key", s.rank_key)
      .Number("rank", s.rank)
      .Array("keywords", s.keywords, json::AppendString)
      .Number("divisor", s.divisor)
      .Array("penalties", s.penalties, AppendPenalty)
      .Bool("picked", s.picked);
  if (!s.picked) o.String("reason", s.reason);
  o.Close();
}

void AppendKeyword(std::string& out, const Keyword& k) {
  json::ObjectWriter o(out);
  o.String("keyword", k.text).Number("weight", k.weight);
  o.Close();
}

}  // namespace

void AppendJson(std::string& out, const Summary& summary, std::string_view leading_members) {
  // Room for the whole object at once, growing the buffer geometrically.
  const std::size_t needed =
      out.size() + 256 + leading_members.size() + summary.summary.size() + summary.keywords.size() * 24;
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
  json::ObjectWriter o(out);
  o.Members(leading_members)
      .String("language", LanguageName(summary.language))
      .String("summary", summary.summary)
      .String("keyword_line", summary.keyword_line)
      .String("status_line", summary.status_line)
      .Array("keywords", summary.keywords, AppendKeyword);
  if (summary.sentences) o.Array("sentences", *summary.sentences, AppendSentence);
  o.Close();
}

std::string ToJson(const Summary& summary) {
  std::string out;
  AppendJson(out, summary);
  return out;
}

}  // namespace qilvo
