// Summarises one file N times through the public API, for profilers:
//   valgrind --tool=callgrind build-bench/bench/summarise_file ARTICLE [N [LENGTH]]
// Prints the time per run, so it doubles as a quick timer.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "qilvo/qilvo.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: summarise_file ARTICLE [N [LENGTH]]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const qilvo::Result<std::string> text = qilvo::DecodeText(bytes.str());
  if (!text) {
    std::cerr << argv[1] << ": " << text.error().message << "\n";
    return 2;
  }
  const int runs = argc > 2 ? std::stoi(argv[2]) : 1;
  const int length = argc > 3 ? std::stoi(argv[3]) : 200;
  std::size_t shown = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) shown += qilvo::Summarize(*text, {.length = length})->summary.size();
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  std::printf("%d runs, %.1f us each (%zu bytes shown)\n", runs, took.count() / runs, shown);
  return 0;
}
