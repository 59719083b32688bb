// A program of someone else's that uses an installed Qilvo.
#include <qilvo/qilvo.h>

#include <iostream>

int main() {
  const qilvo::Result<qilvo::Summary> r = qilvo::Summarize(
      "新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n", {.title = "新桥通车"});
  if (!r) {
    std::cerr << r.error().message << "\n";
    return 1;
  }
  std::cout << qilvo::Version() << "\n" << qilvo::LanguageName(r->language) << "\n" << r->status_line << "\n";
  return 0;
}
