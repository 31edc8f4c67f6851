/*
 * Keeps the process's frame sink in one atomic pointer, null until set, so reads and swaps need no
 * lock.
 */
#include "editor/seams/frame.h"

#include <atomic>

namespace {
std::atomic<IFrameSink*> g_sink{nullptr};
}  // namespace

IFrameSink* FrameSinkGet() { return g_sink.load(); }

// Swaps atomically and returns the old sink; neither sink is ever deleted here.
IFrameSink* FrameSinkSet(IFrameSink* sink) { return g_sink.exchange(sink); }
