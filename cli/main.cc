// cli/main.cc: the qilvo-cli program: the process's own settings, then Run
// (cli.h), which does everything else.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  // A reader that closes the pipe early shows up as a failed write, which
  // Run treats as the quiet end it is, instead of a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // A batch allocates and frees the same few megabytes article after article
  // on several threads. Left to its defaults, malloc hands the larger blocks
  // back to the system each time and takes them again for the next article,
  // which costs a page fault per page and stalls every core while the memory
  // is unmapped: a sixth of a batch's time on two cores. Blocks up to 4 MB
  // stay with the process; a huge article's blocks still go back when done.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  return qilvo::cli::Run(argc, argv,
                         {.in = std::cin,
                          .out = std::cout,
                          .err = std::cerr,
                          .in_fd = STDIN_FILENO,
                          .out_fd = STDOUT_FILENO,
                          .err_is_terminal = ::isatty(STDERR_FILENO) == 1});
}
