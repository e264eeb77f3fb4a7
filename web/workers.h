// Work on many items spread over worker processes forked once, which hold
// everything this process has (the converter among it) without starting a
// program: the parent hands out the items one at a time, over a pipe to
// each worker, and gets one line back for each. A worker that ends before
// it answers (a crash, a conversion beyond its deadline, spawn.h) costs
// only its item, which is reported, and is replaced by a new one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace darvaze {

// Runs work(k) for each item k in [0, count) in `jobs` worker processes.
// Must be called while this process has no other threads. In a worker:
// work(k) returns a line for the parent (a line end in it is replaced).
// In this process: done(k, line) with that line; lost(k, why) for an item
// whose worker ended without answering. False, with `problem`, when no
// worker could be started.
bool run_workers(std::size_t count, unsigned jobs, const std::function<std::string(std::size_t)> &work,
                 const std::function<void(std::size_t, const std::string &)> &done,
                 const std::function<void(std::size_t, const std::string &)> &lost, std::string &problem);

}  // namespace darvaze
