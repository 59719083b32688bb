// fuzz/extract_fuzz.cc: the whole extraction on arbitrary bytes and a
// charset. The first byte's low four bits give the charset's length, the
// charset follows, the page is the rest. Whatever the page, extraction ends
// with an article or a failure, and every text of the article is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extract/extract.h"

namespace {

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t charset_size = std::min<std::size_t>(data[0] & 0x0F, size - 1);
  const std::string_view charset = all.substr(1, charset_size);
  const std::string_view page = all.substr(1 + charset_size);
  qilvo::extract::Page out;
  const qilvo::extract::Outcome outcome = qilvo::extract::Extract(page, charset, "https://example.com/a/b", &out);
  if (outcome.failure == qilvo::extract::Failure::kNone && out.text.empty()) std::abort();
  for (std::string_view field : {std::string_view(out.title), std::string_view(out.text), std::string_view(out.byline),
                                 std::string_view(out.published), std::string_view(out.site_name),
                                 std::string_view(out.url), std::string_view(out.lang)}) {
    if (!IsUtf8(field)) std::abort();
  }
  return 0;
}
