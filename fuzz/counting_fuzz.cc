// The linear-time counting against its literal form on short texts: the
// Chinese keyword passes with blanking and the nesting merge, the English
// word counting, and the blanking of repeated sentences must agree exactly.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/keywords/chinese_keywords.h"
#include "engine/keywords/english_keywords.h"
#include "engine/prepare/sentence_table.h"
#include "engine/text/number_text.h"
#include "fuzz/fuzz_input.h"
#include "tests/oracle/oracle.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameTable(const qilvo::engine::Table& a, const qilvo::engine::Table& b) { return a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600) return 0;  // the literal forms are quadratic
  const qilvo::engine::Text text = qilvo::fuzz::WithoutZeros(
      std::string_view(reinterpret_cast<const char*>(data), size));

  {
    qilvo::engine::StringFields fast_fields, slow_fields;
    qilvo::engine::Session fast(fast_fields), slow(slow_fields);
    fast.WorkText = slow.WorkText = text;
    qilvo::engine::BuildCharArray(fast);
    qilvo::engine::BuildCharArray(slow);
    // Odd sizes count behind the repeat filter and index the merge in
    // counted batches, as huge texts do (here of a few notes each).
    if (size % 2) {
      qilvo::engine::ExtractChineseKeywords(fast, 0, 0, 4);
    } else {
      qilvo::engine::ExtractChineseKeywords(fast);
    }
    qilvo::engine::OracleExtractChineseKeywords(slow);
    Check(SameTable(fast.KeywordTable, slow.KeywordTable));
    Check(fast.WorkText == slow.WorkText);
    Check(fast_fields.KeywordLabel == slow_fields.KeywordLabel);
    Check(fast_fields.StatusLabel == slow_fields.StatusLabel);
  }
  {
    qilvo::engine::StringFields fast_fields, slow_fields;
    qilvo::engine::Session fast(fast_fields), slow(slow_fields);
    fast.WorkText = slow.WorkText = text;
    qilvo::engine::ExtractEnglishKeywords(fast);
    qilvo::engine::OracleExtractEnglishKeywords(slow);
    Check(SameTable(fast.KeywordTable, slow.KeywordTable));
    Check(fast_fields.KeywordLabel == slow_fields.KeywordLabel);
  }
  {
    // Sentences of 13 to 15 bytes over two letters, so that short pieces
    // and repeats are common: the literal blanking over the rows as cut must
    // give the table the builder leaves.
    qilvo::engine::StringFields fields;
    qilvo::engine::Session s(fields);
    qilvo::engine::Table expected(3);
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      const qilvo::engine::Text piece(13 + byte % 3, static_cast<char>('a' + (byte >> 2) % 2));
      s.WorkText += piece;
      s.WorkText += qilvo::engine::kSentenceMark;
      if (piece.size() < 14) continue;
      const int64_t row = qilvo::engine::AppendRow(expected, piece);
      qilvo::engine::SetCell(expected, row, 2, qilvo::engine::NumberToText(static_cast<long long>(row + 1)));
      qilvo::engine::SetCell(expected, row, 1, "1");
    }
    qilvo::engine::OracleBlankRepeats(expected);
    qilvo::engine::BuildSentenceTable(s);
    Check(SameTable(s.SentenceTable, expected));
  }
  return 0;
}
