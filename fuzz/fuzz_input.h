// fuzz/fuzz_input.h: turns a fuzzer's bytes into engine text.
#ifndef QILVO_FUZZ_FUZZ_INPUT_H_
#define QILVO_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qilvo::fuzz {

// Engine text never holds a zero byte: the front ends refuse it. Arbitrary
// bytes are taken as they are otherwise, broken characters included.
inline std::string WithoutZeros(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\0') out += c;
  }
  return out;
}

}  // namespace qilvo::fuzz

#endif  // QILVO_FUZZ_FUZZ_INPUT_H_
