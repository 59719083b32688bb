// server/server.h: qilvo-server from start to stop.
//
// Listens on --host:--port, prints the URL it serves (with the port the
// system picked for --port 0) as one line on `out`, and serves until
// SIGTERM or SIGINT. Then it stops accepting, closes the connections that
// wait for a request, lets the requests in flight finish for at most
// --grace seconds, and returns kExitOk; a second signal stops it at once.
// A non-loopback address without --api-key gets a warning on `err`.
//
// Threads: --io-threads (the calling thread among them) move bytes; the
// --threads workers of one WorkerPool run the summaries, behind a queue of
// --queue tasks. The soft limit on open files is raised to the hard one, so
// that many idle keep-alive connections fit.
#ifndef QILVO_SERVER_SERVER_H_
#define QILVO_SERVER_SERVER_H_

#include <iosfwd>

#include "server/options.h"

namespace qilvo::server {

// Returns the exit code: kExitOk after a signal, kExitUsage when the
// address cannot be listened on (one line on `err`).
int RunServer(const ServerOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_SERVER_H_
