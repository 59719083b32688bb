// cli/batch.h: qilvo-cli's batches: several files, or JSON lines, one JSON
// line out for each item, in input order.
//
// Several files: each file's summary JSON with "file" first, or
// {"file": ..., "error": "..."}. --jsonl: the input read in blocks
// (line_reader.h), each line answered in place as api/json_lines.h answers
// it. Items run on every core (-j) through the ordered pool of
// cli/ordered.h, which holds only a few at a time, so a file of any size
// streams through in the same memory, and writes their lines to standard
// output's descriptor in whole buffers. A long batch keeps a progress line
// on a terminal (progress.h). An item that fails
// gives its error line and the rest go on; the exit code is then kExitUsage,
// with a count on `err`. A line that cannot be written (output.h) stops the
// batch with kExitUsage, said once; a closed pipe stops it quietly.
#ifndef QILVO_CLI_BATCH_H_
#define QILVO_CLI_BATCH_H_

#include "cli/cli.h"
#include "cli/options.h"
#include "qilvo/qilvo.h"

namespace qilvo::cli {

// Runs the batch `o` describes (o.jsonl, or several o.files) and returns
// the exit code. Standard input, for --jsonl without a file, comes from
// io.in_fd when there is one, else from io.in; output goes to io.out_fd
// when there is one, else to io.out.
int SummariseBatch(const CliOptions& o, Encoding encoding, const Streams& io);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_BATCH_H_
