// qilvo-server: Qilvo's summaries over HTTP. See server/server.h.
#include <malloc.h>

#include <iostream>

#include "server/options.h"
#include "server/server.h"

int main(int argc, char** argv) {
  qilvo::server::ServerOptions options;
  if (const std::optional<int> code = qilvo::server::ParseOptions(argc, argv, options, std::cout, std::cerr)) {
    return *code;
  }
  // The workers allocate and free the same few megabytes article after
  // article. Left to its defaults, malloc hands the larger blocks back to
  // the system each time and maps them again for the next article, a page
  // fault per page; blocks up to 4 MB stay with the process instead, while a
  // huge article's blocks still go back when it is done.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  return qilvo::server::RunServer(options, std::cout, std::cerr);
}
