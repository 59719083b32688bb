// cli/main.cc: the qilvo-cli program; everything it does is in cli.cc.
#include <csignal>
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  // A reader that closes the pipe early shows up as a failed write, which
  // Run treats as the quiet end it is, instead of a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return qilvo::cli::Run(argc, argv, std::cin, std::cout, std::cerr);
}
