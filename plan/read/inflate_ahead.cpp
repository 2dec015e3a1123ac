#include "plan/read/inflate_ahead.h"

#include <pthread.h>

#include <mutex>
#include <system_error>

#include "platform/plan_system.h"

namespace vantrel::plan {
namespace {

// Blocks inflated and not yet read: enough to keep both threads busy, few enough to keep
// memory small.
constexpr std::size_t kAhead = 4;

}  // namespace

InflatedAhead::InflatedAhead(const ZipArchive& archive, const ZipArchive::Entry& entry)
    : part_(archive, entry), spare_(kAhead) {
    // Interrupts are for the thread that reads, as for the workers that work out rows.
    platform::StartThreadsOutOfInterrupts([this] {
        try {
            thread_ = std::thread([this] { inflate(); });
        } catch (const std::system_error&) {
            // No thread: next() inflates each block itself.
        }
    });
}

InflatedAhead::~InflatedAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void InflatedAhead::inflate() {
    ::pthread_setname_np(::pthread_self(), "vantrel-inflate");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !spare_.empty(); });
        if (stopping_) {
            return;
        }
        std::string block = std::move(spare_.back());
        spare_.pop_back();
        lock.unlock();
        bool more = false;
        std::exception_ptr failure;
        try {
            more = part_.next(block);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure || !more) {
            failure_ = failure;
            ended_ = true;
            changed_.notify_all();
            return;
        }
        ready_.push_back(std::move(block));
        changed_.notify_all();
    }
}

bool InflatedAhead::next(std::string& out) {
    if (!thread_.joinable()) {
        return part_.next(out);
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    if (!ready_.empty()) {
        // The block read before goes back to be filled again.
        spare_.push_back(std::move(out));
        out = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return true;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    out.clear();
    return false;
}

}  // namespace vantrel::plan
