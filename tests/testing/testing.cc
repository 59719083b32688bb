/*
 * Holds shared test helpers: UTF-8 literals become engine text, files are read whole, and bytes
 * are dumped in hex next to their readable form for failure messages.
 */
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/encoding/encoding.h"

namespace qilvo::engine::testing {

Text Gbk(std::string_view utf8) {
  Text out;
  const BoundaryError e = FromUtf8(utf8, &out);
  // EXPECT rather than ASSERT lets the test go on with whatever was converted.
  EXPECT_TRUE(e.ok()) << "bad test literal at byte " << e.offset;
  return out;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    // Each byte becomes two uppercase digits separated by spaces, so "的" gives "B5 C4".
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Show(std::string_view text) { return '"' + ToUtf8(text) + "\" [" + Hex(text) + ']'; }

}  // namespace qilvo::engine::testing
