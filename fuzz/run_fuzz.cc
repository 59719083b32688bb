// A whole run on arbitrary bytes taken as a GBK article and headline, with
// each length entry. Input layout: byte 0 picks the length entry (0-3, or
// none), the bytes up to the first 0xFF after it are the headline, the rest
// is the article. Checks what always holds after a run.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/run/run.h"
#include "fuzz/fuzz_input.h"

namespace {

// The bound in bytes that a length entry gives: 200 to 500 Chinese
// characters, or 400 to 1000 English bytes, the same in bytes; with no
// entry selected, 300 characters or 400 bytes.
int64_t Bound(qilvo::engine::Language language, int index) {
  static constexpr int64_t kBytes[] = {400, 600, 800, 1000};
  if (index >= 0 && index <= 3) return kBytes[index];
  return language == qilvo::engine::Language::kChinese ? 600 : 400;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int index = data[0] % 5 == 4 ? -1 : data[0] % 5;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\xFF');
  const std::string_view title = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
  const std::string_view article = split == std::string_view::npos ? rest : rest.substr(split + 1);

  qilvo::engine::StringFields fields;
  fields.ContentBox = qilvo::fuzz::WithoutZeros(article);
  fields.TitleBox = qilvo::fuzz::WithoutZeros(title);
  fields.LengthSelector = index;
  fields.StatusLabel = "before";
  qilvo::engine::Session session(fields);
  const qilvo::engine::Language language = qilvo::engine::StartSummary(session);

  // The boxes the user typed into are never written.
  Check(fields.ContentBox == qilvo::fuzz::WithoutZeros(article));
  Check(fields.TitleBox == qilvo::fuzz::WithoutZeros(title));
  if (language == qilvo::engine::Language::kNone) {
    Check(fields.SummaryBox.empty() && fields.StatusLabel == "before");
    return 0;
  }
  // The summary keeps within the bound unless one sentence alone was taken;
  // an English one may pass it by the space at each join.
  const auto summary = static_cast<int64_t>(fields.SummaryBox.size());
  const int64_t picks = qilvo::engine::RowCount(session.PickTable);
  const int64_t joins = language == qilvo::engine::Language::kEnglish ? picks - 1 : 0;
  Check(summary <= Bound(language, index) + joins || picks == 1);
  // The status line gives the lengths of article and summary.
  Check(fields.StatusLabel ==
        qilvo::engine::StatusLine(static_cast<int64_t>(fields.ContentBox.size()), summary, language));
  return 0;
}
