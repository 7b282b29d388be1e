#include "patch/read_ahead.h"

#include <algorithm>
#include <system_error>

#include "platform/core/cores.h"
#include "platform/core/paths.h"

namespace {

enum State : int { Free, Busy, Done };

// Fewer items than this are read in turn: threads would cost more than they save.
constexpr std::size_t kFewestForWorkers = 32;
constexpr unsigned kMostWorkers = 4;

}  // namespace

ReadAheadWorkers::ReadAheadWorkers(std::size_t count) : count_(count), states_(new std::atomic<int>[count]) {
    for (std::size_t i = 0; i < count; ++i) states_[i].store(Free, std::memory_order_relaxed);
}

ReadAheadWorkers::~ReadAheadWorkers() = default;

void ReadAheadWorkers::Start() {
    if (count_ < kFewestForWorkers) return;
    // One core stays with the caller, which does its own work and reads too;
    // on a single core the caller reads everything in turn.
    const unsigned cores = velt::UsableCores();
    const unsigned workers = std::min(kMostWorkers, cores - 1);
    for (unsigned w = 0; w < workers; ++w) {
        try {
            workers_.emplace_back(&ReadAheadWorkers::Work, this);
        } catch (const std::system_error&) {
            break;  // the caller reads what no worker takes
        }
    }
}

void ReadAheadWorkers::Stop() {
    next_.store(count_);
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

bool ReadAheadWorkers::Claim(std::size_t i) {
    int expected = Free;
    if (!states_[i].compare_exchange_strong(expected, Busy)) return false;
    Compute(i);
    states_[i].store(Done, std::memory_order_release);
    states_[i].notify_all();
    return true;
}

void ReadAheadWorkers::Work() {
    // Each thread looks at each drive's link once, as the caller does.
    velt::DriveLinkBatch drives;
    for (std::size_t i; (i = next_.fetch_add(1)) < count_;) Claim(i);
}

void ReadAheadWorkers::Ensure(std::size_t i) {
    if (Claim(i)) return;
    // While a worker reads item i, the caller reads further items: it waits
    // only when there is nothing left to take.
    while (states_[i].load(std::memory_order_acquire) != Done) {
        const std::size_t next = next_.fetch_add(1);
        if (next < count_) {
            Claim(next);
            continue;
        }
        for (int s; (s = states_[i].load(std::memory_order_acquire)) != Done;) states_[i].wait(s);
    }
}
