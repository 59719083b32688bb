// extract/charset.cc: a page's encoding and its UTF-8.
#include "extract/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qilvo::extract {
namespace {

// How far the prescan looks first, as browsers do; when that finds nothing,
// the rest of the page is scanned too (a meta after a long script block).
constexpr std::size_t kPrescanFirstBytes = 1024;
// How many bytes ICU's detector is given: it settles within a few thousand
// characters, and more would only cost time (it reads slowly).
constexpr std::size_t kDetectorBytes = 4096;
// The detector's confidence (0 to 100) below which its guess is not taken.
// Short or mostly-ASCII text of another encoding scores under it.
constexpr int32_t kDetectorMinConfidence = 10;

struct LabelEntry {
  std::string_view label;
  std::string_view encoding;
};

// Labels of the WHATWG encoding list for the encodings news pages use, each
// with its encoding (GB2312 and GBK read as GB18030: same bytes, more
// characters).
constexpr LabelEntry kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"chinese", "GB18030"}, {"csgb2312", "GB18030"}, {"csiso58gb231280", "GB18030"}, {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"}, {"gb_2312-80", "GB18030"}, {"gbk", "GB18030"}, {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"}, {"gb18030", "GB18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"}, {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"}, {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"}, {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"}, {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"}, {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso8859-2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"}, {"l2", "ISO-8859-2"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"x-user-defined", "windows-1252"},
};

bool IsSpace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix) {
  if (s.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[pos + i]) != prefix[i]) return false;
  }
  return true;
}

// The charset in a Content-Type value: "text/html; charset=gbk" -> "gbk".
std::optional<std::string> CharsetInContentType(std::string_view value) {
  std::size_t pos = 0;
  while (true) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = pos; i + 7 <= value.size(); ++i) {
      if (StartsWithNoCase(value, i, "charset")) {
        at = i;
        break;
      }
    }
    if (at == std::string_view::npos) return std::nullopt;
    pos = at + 7;
    while (pos < value.size() && IsSpace(value[pos])) ++pos;
    if (pos >= value.size() || value[pos] != '=') continue;
    ++pos;
    while (pos < value.size() && IsSpace(value[pos])) ++pos;
    if (pos >= value.size()) return std::nullopt;
    if (value[pos] == '"' || value[pos] == '\'') {
      const std::size_t end = value.find(value[pos], pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(value.substr(pos + 1, end - pos - 1));
    }
    std::size_t end = pos;
    while (end < value.size() && !IsSpace(value[end]) && value[end] != ';') ++end;
    return std::string(value.substr(pos, end - pos));
  }
}

// The byte prescan of the HTML standard ("prescan a byte stream to determine
// its encoding"): it steps over comments and over every other tag with its
// attributes, so that a charset= on a <script> or inside a comment is not
// taken, and reads only <meta>.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : b_(bytes) {}

  std::optional<std::string> Run() {
    while (pos_ < b_.size()) {
      if (b_.compare(pos_, 4, "<!--") == 0) {
        const std::size_t end = b_.find("-->", pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 3;
      } else if (StartsWithNoCase(b_, pos_, "<meta") && pos_ + 5 < b_.size() &&
                 (IsSpace(b_[pos_ + 5]) || b_[pos_ + 5] == '/')) {
        pos_ += 6;
        if (std::optional<std::string> found = Meta()) return found;
      } else if (b_[pos_] == '<' && pos_ + 1 < b_.size() &&
                 (IsLetter(b_[pos_ + 1]) || (b_[pos_ + 1] == '/' && pos_ + 2 < b_.size() && IsLetter(b_[pos_ + 2])))) {
        while (pos_ < b_.size() && !IsSpace(b_[pos_]) && b_[pos_] != '>') ++pos_;
        std::string name, value;
        while (Attribute(&name, &value)) {
        }
        ++pos_;
      } else if (b_[pos_] == '<' && pos_ + 1 < b_.size() &&
                 (b_[pos_ + 1] == '!' || b_[pos_ + 1] == '/' || b_[pos_ + 1] == '?')) {
        const std::size_t end = b_.find('>', pos_);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 1;
      } else {
        ++pos_;
      }
    }
    return std::nullopt;
  }

 private:
  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // The attributes of one <meta>; its charset when it declares one.
  std::optional<std::string> Meta() {
    bool got_pragma = false;
    int need_pragma = -1;  // unknown, false, true
    std::optional<std::string> charset;
    std::string seen = " ";
    std::string name, value;
    while (Attribute(&name, &value)) {
      if (seen.find(" " + name + " ") != std::string::npos) continue;
      seen += name + " ";
      if (name == "http-equiv") {
        if (value == "content-type") got_pragma = true;
      } else if (name == "content") {
        if (!charset) {
          if (std::optional<std::string> c = CharsetInContentType(value)) {
            charset = std::move(c);
            need_pragma = 1;
          }
        }
      } else if (name == "charset") {
        charset = value;
        need_pragma = 0;
      }
    }
    if (need_pragma == -1 || (need_pragma == 1 && !got_pragma) || !charset) return std::nullopt;
    std::optional<std::string> encoding = EncodingForLabel(*charset);
    if (!encoding) return std::nullopt;
    // A page that says UTF-16 in ASCII bytes is not UTF-16.
    if (encoding->starts_with("UTF-16")) return std::string("UTF-8");
    return encoding;
  }

  // The standard's "get an attribute": false at the tag's end.
  bool Attribute(std::string* name, std::string* value) {
    name->clear();
    value->clear();
    while (pos_ < b_.size() && (IsSpace(b_[pos_]) || b_[pos_] == '/')) ++pos_;
    if (pos_ >= b_.size() || b_[pos_] == '>') return false;
    while (true) {
      if (pos_ >= b_.size()) return false;
      const char c = b_[pos_];
      if (c == '=' && !name->empty()) {
        ++pos_;
        return Value(value);
      }
      if (IsSpace(c)) break;
      if (c == '/' || c == '>') return true;
      name->push_back(Lower(c));
      ++pos_;
    }
    while (pos_ < b_.size() && IsSpace(b_[pos_])) ++pos_;
    if (pos_ >= b_.size()) return false;
    if (b_[pos_] != '=') return true;
    ++pos_;
    return Value(value);
  }

  bool Value(std::string* value) {
    while (pos_ < b_.size() && IsSpace(b_[pos_])) ++pos_;
    if (pos_ >= b_.size()) return false;
    const char c = b_[pos_];
    if (c == '"' || c == '\'') {
      const std::size_t end = b_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return false;
      for (std::size_t i = pos_ + 1; i < end; ++i) value->push_back(Lower(b_[i]));
      pos_ = end + 1;
      return true;
    }
    if (c == '>') return true;
    while (pos_ < b_.size() && !IsSpace(b_[pos_]) && b_[pos_] != '>') value->push_back(Lower(b_[pos_++]));
    return pos_ < b_.size();
  }

  std::string_view b_;
  std::size_t pos_ = 0;
};

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (*p >= 0xC2 && *p <= 0xDF) {
      n = 1;
    } else if (*p >= 0xE0 && *p <= 0xEF) {
      n = 2;
      if (*p == 0xE0) lo = 0xA0;
      if (*p == 0xED) hi = 0x9F;
    } else if (*p >= 0xF0 && *p <= 0xF4) {
      n = 3;
      if (*p == 0xF0) lo = 0x90;
      if (*p == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= n; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += n + 1;
  }
  return true;
}

std::optional<std::string> Detect(std::string_view page) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
  if (U_FAILURE(status)) return std::nullopt;
  // The detector weighs the bytes of characters outside ASCII: it is given
  // those, each with the byte after it (a GBK or Shift_JIS character's
  // second byte may be ASCII), and a space for each run of other ASCII.
  std::string sample;
  for (std::size_t i = 0; i < page.size() && sample.size() < kDetectorBytes; ++i) {
    const bool high = static_cast<unsigned char>(page[i]) >= 0x80;
    if (high || (i > 0 && static_cast<unsigned char>(page[i - 1]) >= 0x80)) {
      sample.push_back(page[i]);
    } else if (!sample.empty() && sample.back() != ' ') {
      sample.push_back(' ');
    }
  }
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
  if (U_FAILURE(status) || !match) return std::nullopt;
  if (ucsdet_getConfidence(match, &status) < kDetectorMinConfidence) return std::nullopt;
  const char* name = ucsdet_getName(match, &status);
  if (U_FAILURE(status) || !name) return std::nullopt;
  std::optional<std::string> encoding = EncodingForLabel(name);
  // UTF-16 and UTF-32 without a mark are not what a web page is.
  if (encoding && encoding->starts_with("UTF-16")) return std::nullopt;
  return encoding;
}

// ICU's name for an encoding of the list where it differs.
const char* IcuName(const std::string& encoding) {
  if (encoding == "Shift_JIS") return "windows-31j";
  return encoding.c_str();
}

}  // namespace

std::string_view CharsetSourceName(CharsetSource source) {
  switch (source) {
    case CharsetSource::kBom: return "bom";
    case CharsetSource::kHeader: return "header";
    case CharsetSource::kMeta: return "meta";
    case CharsetSource::kContent: return "content";
    case CharsetSource::kDefault: break;
  }
  return "default";
}

std::optional<std::string> EncodingForLabel(std::string_view label) {
  while (!label.empty() && IsSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsSpace(label.back())) label.remove_suffix(1);
  std::string lower(label);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  for (const LabelEntry& e : kLabels) {
    if (e.label == lower) return std::string(e.encoding);
  }
  return std::nullopt;
}

Charset FindCharset(std::string_view page, std::string_view given) {
  if (page.starts_with("\xEF\xBB\xBF")) return {"UTF-8", CharsetSource::kBom, 3};
  if (page.starts_with("\xFF\xFE")) return {"UTF-16LE", CharsetSource::kBom, 2};
  if (page.starts_with("\xFE\xFF")) return {"UTF-16BE", CharsetSource::kBom, 2};
  if (!given.empty()) {
    if (std::optional<std::string> e = EncodingForLabel(given)) return {std::move(*e), CharsetSource::kHeader, 0};
  }
  if (std::optional<std::string> e = Prescan(page.substr(0, kPrescanFirstBytes)).Run()) {
    return {std::move(*e), CharsetSource::kMeta, 0};
  }
  if (page.size() > kPrescanFirstBytes) {
    if (std::optional<std::string> e = Prescan(page).Run()) return {std::move(*e), CharsetSource::kMeta, 0};
  }
  if (IsUtf8(page)) return {"UTF-8", CharsetSource::kContent, 0, true};
  if (std::optional<std::string> e = Detect(page)) return {std::move(*e), CharsetSource::kContent, 0};
  return {"windows-1252", CharsetSource::kDefault, 0};
}

std::optional<std::string> DecodePage(std::string_view page, const Charset& charset) {
  page.remove_prefix(std::min(charset.bom_bytes, page.size()));
  // Well-formed UTF-8 is its own text; anything else, UTF-8 the detector
  // guessed among them, goes through the converter, which replaces what is
  // not well-formed.
  if (charset.name == "UTF-8" && (charset.checked_utf8 || IsUtf8(page))) {
    return std::string(page);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(IcuName(charset.name), &status), &ucnv_close);
  std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open("UTF-8", &status), &ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // No byte grows to more than three of UTF-8 (U+FFFD for a stray byte).
  std::string out(page.size() * 3 + 16, '\0');
  char* target = out.data();
  const char* source = page.data();
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, page.data() + page.size(),
                 nullptr, nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace qilvo::extract
