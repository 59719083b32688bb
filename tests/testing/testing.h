// tests/testing/testing.h: what the tests share: engine text from readable
// UTF-8 literals, byte dumps for failure messages, a session over recorded
// fields, and a small deterministic random generator.
#ifndef QILVO_TESTS_TESTING_TESTING_H_
#define QILVO_TESTS_TESTING_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/fields.h"
#include "engine/session/session.h"
#include "engine/text/text.h"

namespace qilvo::engine::testing {

// Engine text (GB18030 bytes, CR LF line breaks) from UTF-8, so that the
// sources stay readable. Fails the current test on text that is not UTF-8.
Text Gbk(std::string_view utf8);

// The bytes of a file; throws std::runtime_error naming it when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The bytes in hex, "B5 C4 61", for failure messages.
std::string Hex(std::string_view bytes);

// Engine text for a failure message: its UTF-8 form, then the exact bytes.
std::string Show(std::string_view text);

// String fields that also remember every text written to StatusLabel.
class RecordingFields : public StringFields {
 public:
  std::vector<Text> status_writes;
  void Replace(Field field, const Text& text) override {
    if (field == Field::kStatusLabel) status_writes.push_back(text);
    StringFields::Replace(field, text);
  }
};

// A session with fields of its own.
struct Harness {
  RecordingFields fields;
  Session s{fields};
};

// A small deterministic generator (the same numbers on every platform, unlike
// the standard distributions), so a printed seed reproduces a failure.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

 private:
  uint64_t state_;
};

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_TESTING_TESTING_H_
