// Writes an article generated from the built-in samples, for profilers and
// timing by hand:
//   make_article zh|zh-gbk|en BYTES FILE
// zh-gbk writes the Chinese text as GB18030 (as Chinese files come); BYTES
// counts as the engine does (two for a Chinese character).
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_article zh|zh-gbk|en BYTES FILE\n";
    return 2;
  }
  const std::string kind = argv[1];
  const auto language = kind == "en" ? qilvo::engine::Language::kEnglish : qilvo::engine::Language::kChinese;
  std::string text = qilvo::engine::testing::GeneratedUtf8(language, std::stoull(argv[2]), 1);
  if (kind == "zh-gbk") text = qilvo::EncodeGb18030(text);
  std::ofstream(argv[3], std::ios::binary) << text;
  return 0;
}
