// The fast reader of JSON-lines requests against nlohmann::json on arbitrary
// lines: whatever the reader takes, ParseRequest takes too, with the same
// members; the reader never reads past its padding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "api/json_lines.h"
#include "api/request_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qilvo::json_lines::RequestReader;
  // Exactly the line and its padding, so that AddressSanitizer sees a read
  // past them.
  const auto bytes = std::make_unique<char[]>(size + RequestReader::kPadding);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::string_view line(bytes.get(), size);

  static RequestReader reader(std::size_t{1} << 20);
  const qilvo::json_lines::Defaults defaults{.length = 300, .explain = true};
  qilvo::json_lines::RequestView fast{.length = defaults.length, .explain = defaults.explain};
  if (!reader.Read(line, &fast)) return 0;
  const qilvo::json_lines::Request slow = qilvo::json_lines::ParseRequest(line, defaults);
  Check(slow.ok());
  Check(fast.text == slow.text && fast.title == slow.title);
  Check(fast.length == slow.length && fast.explain == slow.explain);
  Check(fast.id.has_value() == slow.id.has_value());
  if (fast.id) {
    const auto id = nlohmann::json::parse(*fast.id);
    Check(id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) == *slow.id);
  }
  return 0;
}
