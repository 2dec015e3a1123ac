// Scratch that worker threads reuse from row to row, one for each thread that asks, kept by its
// owner and freed with it. Not a thread_local object with a destructor: the C runtime of the
// Windows build (mingw-w64's) may run such a destructor after the thread's own storage is
// gone, and then frees memory twice as the thread ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vantrel::plan {

template <typename Value>
class PerThread {
public:
    PerThread() : id_(NextId()) {}
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // This thread's own; made the first time it asks. Each thread finds its own again without
    // a lock, through a pointer it keeps, which nothing needs to destroy.
    Value& get() const {
        thread_local Cached cached;
        if (cached.id == id_) {
            return *cached.value;
        }
        const std::lock_guard lock(mutex_);
        std::unique_ptr<Value>& value = values_[std::this_thread::get_id()];
        if (!value) {
            value = std::make_unique<Value>();
        }
        cached = {id_, value.get()};
        return *value;
    }

private:
    struct Cached {
        std::uint64_t id = 0;  // of the PerThread it was got from; ids are never reused
        Value* value = nullptr;
    };
    static std::uint64_t NextId() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    std::uint64_t id_;
    mutable std::mutex mutex_;
    mutable std::map<std::thread::id, std::unique_ptr<Value>> values_;
};

}  // namespace vantrel::plan
