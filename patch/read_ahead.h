// Reads for a list of items that a caller takes in order, made ahead on
// worker threads: a patch of a thousand files checks and reads each target
// before it moves it, and most of that time is spent waiting on the system.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ReadAheadWorkers {
public:
    ReadAheadWorkers(const ReadAheadWorkers&) = delete;
    ReadAheadWorkers& operator=(const ReadAheadWorkers&) = delete;

protected:
    explicit ReadAheadWorkers(std::size_t count);
    ~ReadAheadWorkers();
    // Starts the workers; the derived class calls it once it can compute.
    void Start();
    // Lets the workers finish the item each has begun, and joins them.
    void Stop();
    // Item i computed: by the caller when no worker has begun it, so the
    // caller never waits on a worker that is behind.
    void Ensure(std::size_t i);

private:
    virtual void Compute(std::size_t i) = 0;
    bool Claim(std::size_t i);
    void Work();

    std::size_t count_;
    std::unique_ptr<std::atomic<int>[]> states_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> workers_;
};

// read(i) for i in 0..count-1. read runs on several threads at once, so it
// may only read: what it looks at must not be changed by the caller's work
// on the items before i.
template <typename T>
class ReadAhead final : private ReadAheadWorkers {
public:
    ReadAhead(std::size_t count, std::function<T(std::size_t)> read)
        : ReadAheadWorkers(count), results_(count), read_(std::move(read)) {
        Start();
    }
    ~ReadAhead() { Stop(); }

    const T& Get(std::size_t i) {
        Ensure(i);
        return results_[i];
    }

private:
    void Compute(std::size_t i) override { results_[i] = read_(i); }

    std::vector<T> results_;
    std::function<T(std::size_t)> read_;
};
