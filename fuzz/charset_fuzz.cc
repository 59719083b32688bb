// fuzz/charset_fuzz.cc: the charset sniffer and decoder on arbitrary bytes,
// the first line taken as the charset given from outside. An encoding is
// always found, ICU always has its converter, and the result is UTF-8 no
// longer than three bytes for one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extract/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t line = all.find('\n');
  const std::string_view given = line == std::string_view::npos ? std::string_view() : all.substr(0, line);
  const std::string_view page = line == std::string_view::npos ? all : all.substr(line + 1);
  const qilvo::extract::Charset charset = qilvo::extract::FindCharset(page, given);
  if (charset.name.empty() || charset.bom_bytes > page.size()) std::abort();
  const std::optional<std::string> text = qilvo::extract::DecodePage(page, charset);
  if (!text || text->size() > 3 * page.size() + 16) std::abort();
  return 0;
}
