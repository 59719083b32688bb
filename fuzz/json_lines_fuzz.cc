// JSON-lines requests built from the fuzzer's bytes (fuzz_input.h's
// RequestLineBuilder): every JSON type in every member, strings long and
// escaped, nesting from none to 70,000 levels, now and then a byte edited
// afterwards. Whatever the line, ParseRequest refuses nesting past
// kMaxJsonDepth at exactly the bracket the builder says (unless a value
// nlohmann refuses comes first) and nowhere else; what the fast reader
// takes, ParseRequest reads the same; the line answers the same read in
// place and copied, as one line of JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/json_lines.h"
#include "api/request_reader.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace jl = qilvo::json_lines;

// Aborts, naming the check that failed and the line that failed it.
void Check(bool condition, std::string_view line, unsigned where = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check at line %u failed on a line of %zu bytes: %.*s\n", where,
               line.size(), static_cast<int>(std::min<std::size_t>(line.size(), 2000)), line.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const qilvo::fuzz::RequestLine built = qilvo::fuzz::RequestLineBuilder(provider, jl::kMaxJsonDepth).Build();
  // Exactly the line and its padding, so that AddressSanitizer sees a read
  // past them.
  const auto bytes = std::make_unique<char[]>(built.line.size() + jl::kLinePadding);
  std::memcpy(bytes.get(), built.line.data(), built.line.size());
  const std::string_view line(bytes.get(), built.line.size());
  const jl::Defaults defaults{.length = 300, .explain = false};

  // The nesting limit: at the builder's bracket, and only there.
  const jl::Request slow = jl::ParseRequest(line, defaults);
  const bool past_first = built.past && !(built.fault && *built.fault < *built.past);
  if (!built.edited) Check(slow.offset == (past_first ? built.past : std::nullopt), line);
  if (slow.offset) {
    Check(slow.fault == jl::Fault::kBadJson, line);
    Check(line[*slow.offset] == '[' || line[*slow.offset] == '{', line);
    Check(slow.error == "bad JSON: nesting deeper than " + std::to_string(jl::kMaxJsonDepth) +
                            " levels at byte offset " + std::to_string(*slow.offset), line);
  }

  // The fast reader against nlohmann.
  static jl::RequestReader reader(std::size_t{1} << 20);
  jl::RequestView fast{.length = defaults.length, .explain = defaults.explain};
  if (line.size() <= (std::size_t{1} << 20) && reader.Read(line, &fast)) {
    Check(slow.ok(), line);
    Check(fast.text == slow.text && fast.title == slow.title, line);
    Check(fast.length == slow.length && fast.explain == slow.explain, line);
    Check(fast.id.has_value() == slow.id.has_value(), line);
    if (fast.id) {
      Check(nlohmann::json::parse(*fast.id).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) ==
            *slow.id, line);
    }
  }

  // The answer, read in place and copied: one line of JSON, the same.
  std::string in_place, copied;
  jl::SummariseLineInPlace(line, 1, defaults, in_place);
  jl::SummariseJsonLine(std::string(line), 1, defaults, copied);
  Check(in_place == copied, line);
  Check(in_place.find('\n') == std::string::npos, line);
  Check(nlohmann::json::accept(in_place), line);
  if (slow.offset) Check(in_place == "{\"line\":1,\"error\":" + jl::JsonString(slow.error) + "}", line);
  if (slow.ok() && slow.id) Check(in_place.starts_with("{\"id\":" + *slow.id + ","), line);
  return 0;
}
