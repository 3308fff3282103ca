// zavilink's output, written on a thread of its own; see output.h.
#include "output.h"
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include "os.h"

namespace {

// One stream's text, collected until a flush hands it over.
struct QUEUEDBUFFER : std::stringbuf {
    OUTPUT* output = nullptr;
    int which = 0;  // 0 standard output, 1 standard error
    int sync() override;
};

}  // namespace

struct OUTPUT {
    QUEUEDBUFFER buffers[2];
    std::ostream streams[2] = {std::ostream(&buffers[0]), std::ostream(&buffers[1])};
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<int, std::string>> queue;  // handed over, not written yet
    unsigned waiting[2] = {0, 0};                   // pieces of each stream in the queue or being written
    bool failed[2] = {false, false};
    bool ending = false;
    std::thread writer;
};

namespace {

void HandOver(OUTPUT* output, int which, std::string text)
{
    std::lock_guard<std::mutex> hold(output->lock);
    output->queue.emplace_back(which, std::move(text));
    output->waiting[which]++;
    output->changed.notify_all();
}

int QUEUEDBUFFER::sync()
{
    if (!str().empty()) {
        HandOver(output, which, str());
        str("");
    }
    return 0;
}

void Write(OUTPUT* output)
{
    std::unique_lock<std::mutex> hold(output->lock);
    for (;;) {
        output->changed.wait(hold, [output] { return !output->queue.empty() || output->ending; });
        if (output->queue.empty())
            return;
        std::pair<int, std::string> piece = output->queue.front();
        output->queue.pop_front();
        // The write may wait as long as the console or the pipe does;
        // nothing is held meanwhile, not even the C stream's lock, which
        // a message written on standard error at the end would wait for.
        hold.unlock();
        bool bad = !WriteStandardStream(piece.first + 1, piece.second.data(), piece.second.size());
        hold.lock();
        output->failed[piece.first] |= bad;
        output->waiting[piece.first]--;
        output->changed.notify_all();
    }
}

const QUEUEDBUFFER* QueuedBuffer(const std::ostream* stream)
{
    return stream ? dynamic_cast<const QUEUEDBUFFER*>(stream->rdbuf()) : nullptr;
}

}  // namespace

OUTPUT* StartOutput()
{
    // What the streams hold goes first, in its place.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    OUTPUT* output = new OUTPUT;
    for (int which = 0; which < 2; which++) {
        output->buffers[which].output = output;
        output->buffers[which].which = which;
    }
    output->writer = std::thread(Write, output);
    return output;
}

std::ostream* OutputOut(OUTPUT* output)
{
    return &output->streams[0];
}

std::ostream* OutputErr(OUTPUT* output)
{
    return &output->streams[1];
}

bool OutputWaiting(const std::ostream* stream)
{
    const QUEUEDBUFFER* buffer = QueuedBuffer(stream);
    if (!buffer)
        return false;
    std::lock_guard<std::mutex> hold(buffer->output->lock);
    return buffer->output->waiting[buffer->which] > 0;
}

bool OutputFailed(const std::ostream* stream)
{
    const QUEUEDBUFFER* buffer = QueuedBuffer(stream);
    if (!buffer)
        return stream && !*stream;
    std::lock_guard<std::mutex> hold(buffer->output->lock);
    return buffer->output->failed[buffer->which];
}

bool FinishOutput(OUTPUT* output, std::chrono::milliseconds patience)
{
    for (std::ostream& stream : output->streams)
        stream.flush();
    std::unique_lock<std::mutex> hold(output->lock);
    bool written = output->changed.wait_for(hold, patience,
                                            [output] { return output->waiting[0] == 0 && output->waiting[1] == 0; });
    bool good = written && !output->failed[0] && !output->failed[1];
    output->ending = true;
    output->changed.notify_all();
    hold.unlock();
    if (!written) {
        // A write that never ends holds the writer: it is left to end with
        // the process, and what it holds with it.
        output->writer.detach();
        return false;
    }
    output->writer.join();
    delete output;
    return good;
}
