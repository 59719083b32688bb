/*
 * Answers what the inline GB18030 functions cannot read from the shared tables: it asks ICU, and
 * stores the answers the tables can hold. Each thread opens its own "gb18030" converter at first
 * use, set to stop on input it cannot map. That converter is reset before each question. PutAsking
 * and ReadAsking check the tables, fall back on AskEncode or AskDecode, and store encodings of
 * Basic Multilingual Plane characters and decodings of two-byte codes. Other characters and
 * four-byte codes are asked of ICU each time.
 */
#include "engine/encoding/gb18030.h"

#include <unicode/ucnv.h>

#include <atomic>

namespace qilvo::engine {
namespace {

// An ICU converter for the questions of one thread, opened at its first.
class Converter {
 public:
  Converter() {
    converter_ = ucnv_open("gb18030", &status_);
    UErrorCode e = U_ZERO_ERROR;
    if (converter_) {
      // Stop rather than substitute, so an unmappable character or an ill-formed sequence comes
      // back as a failure code, which the callers turn into 0 or -1.
      ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
      ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    }
  }
  ~Converter() {
    if (converter_) ucnv_close(converter_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // Ready for a new question.
  UConverter* get() const {
    if (U_FAILURE(status_)) return nullptr;
    // Clears whatever a previous question, stopped midway, left in the converter.
    ucnv_reset(converter_);
    return converter_;
  }

 private:
  UErrorCode status_ = U_ZERO_ERROR;
  UConverter* converter_ = nullptr;
};

// The bytes of `cp`, packed first byte lowest; 0 when ICU cannot say.
thread_local Converter converter;

uint32_t AskEncode(uint32_t cp) {
  Converter& c = converter;
  if (!c.get()) return 0;
  UChar units[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(units, n, cp);
  char bytes[8];
  UErrorCode e = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(c.get(), bytes, sizeof bytes, units, n, &e);
  if (U_FAILURE(e) || length < 1 || length > 4) return 0;
  uint32_t packed = 0;
  // First byte lowest: the bytes 0x81 0x40 pack as 0x4081.
  for (int32_t i = length - 1; i >= 0; --i) packed = packed << 8 | static_cast<unsigned char>(bytes[i]);
  return packed;
}

// The scalar value of the `length` bytes at `p`, or -1 when they are no
// valid character.
int64_t AskDecode(const char* p, int32_t length) {
  Converter& c = converter;
  if (!c.get()) return -1;
  UChar units[4];
  UErrorCode e = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c.get(), units, 4, p, length, &e);
  if (U_FAILURE(e) || n < 1 || n > 2) return -1;
  int32_t i = 0;
  UChar32 cp;
  U16_NEXT(units, i, n, cp);
  // Two units that are not one surrogate pair were two characters, and a lone surrogate is no
  // scalar value.
  if (i != n || U_IS_SURROGATE(cp)) return -1;
  return cp;
}

int Length(uint32_t packed) {
  if (packed < 0x100) return 1;
  const uint32_t second = (packed >> 8) & 0xFF;
  // A second byte of 0x30 to 0x39 marks the four-byte form, the same test ReadAsking makes.
  return second >= 0x30 && second <= 0x39 ? 4 : 2;
}

}  // namespace

namespace gb18030_internal {

std::atomic<uint32_t> encoded_bmp[0x10000];
std::atomic<uint32_t> decoded_two[0x8000];

int PutAsking(uint32_t cp, char* out) {
  uint32_t packed;
  if (cp < 0x10000) {
    packed = encoded_bmp[cp].load(std::memory_order_relaxed);
    if (packed == 0) {
      packed = AskEncode(cp);
      // A failure is not stored, so the entry stays 0 and ICU is asked again next time.
      if (packed == 0) return 0;
      encoded_bmp[cp].store(packed, std::memory_order_relaxed);
    }
  } else {
    packed = AskEncode(cp);
    if (packed == 0) return 0;
  }
  const int length = Length(packed);
  for (int i = 0; i < length; ++i, packed >>= 8) out[i] = static_cast<char>(packed & 0xFF);
  return length;
}

std::size_t ReadAsking(const char* p, std::size_t left, uint32_t* cp) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  // 0x80 and 0xFF lead no sequence, and any multibyte lead needs at least a second byte.
  if (b0 == 0x80 || b0 == 0xFF || left < 2) return 0;
  const auto b1 = static_cast<unsigned char>(p[1]);
  if (b1 >= 0x30 && b1 <= 0x39) {
    if (left < 4) return 0;
    const auto b2 = static_cast<unsigned char>(p[2]), b3 = static_cast<unsigned char>(p[3]);
    if (b2 < 0x81 || b2 > 0xFE || b3 < 0x30 || b3 > 0x39) return 0;
    const int64_t value = AskDecode(p, 4);
    if (value < 0) return 0;
    *cp = static_cast<uint32_t>(value);
    return 4;
  }
  std::atomic<uint32_t>& slot = decoded_two[(b0 - 0x80) * 256 + b1];
  uint32_t answer = slot.load(std::memory_order_relaxed);
  if (answer == 0) {
    const int64_t value = AskDecode(p, 2);
    // The +1 keeps a real answer apart from 0, which means not asked yet; kInvalid remembers a
    // failure so the same code is not asked again.
    answer = value < 0 ? kInvalid : static_cast<uint32_t>(value) + 1;
    slot.store(answer, std::memory_order_relaxed);
  }
  if (answer == kInvalid) return 0;
  *cp = answer - 1;
  return 2;
}

}  // namespace gb18030_internal

}  // namespace qilvo::engine
