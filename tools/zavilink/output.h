// zavilink's standard output and standard error, written on a thread of
// their own: a console that stops taking output (a selection in a Windows
// console freezes every write; a pipe nobody reads fills up) then costs
// status updates, never poses, because the link's event loop only hands
// text over and never waits for a write.
//
// The streams OutputOut and OutputErr give queue what is written to them
// and hand it over at each flush; the writer writes it, in order, to the
// real standard output and standard error, straight to the system
// (WriteStandardStream). While text of a stream still waits, the link and
// the live view skip their updates (OutputWaiting), so what waits is at
// most one update and the messages, which are never dropped.
#ifndef ZAVI_OUTPUT_H
#define ZAVI_OUTPUT_H

#include <chrono>
#include <ostream>

struct OUTPUT;

// Starts the writer of standard output and standard error, once what
// std::cout, std::cerr and their C streams hold is written; from then on
// only the writer's streams write to them.
OUTPUT* StartOutput();

// The streams that write to standard output and error through the writer.
std::ostream* OutputOut(OUTPUT* output);
std::ostream* OutputErr(OUTPUT* output);

// Whether text flushed to stream (one of the writer's) has not been
// written yet; false for any other stream.
bool OutputWaiting(const std::ostream* stream);

// Whether a write to the standard stream under stream failed (a closed pipe,
// a full disk); for any other stream, whether it is bad.
bool OutputFailed(const std::ostream* stream);

// Waits until everything handed over is written, for `patience` at most,
// and ends the writer; its streams are gone then. True when all of it was
// written and no write failed.
bool FinishOutput(OUTPUT* output, std::chrono::milliseconds patience);

#endif
