// How the planner's threads wait for each other: a mutex and a condition variable, used as the
// standard library's are (with std::lock_guard and std::unique_lock). On POSIX they are the
// standard library's. On Windows they are the system's own, a slim reader/writer lock and a
// condition variable on it: the standard library of the Windows build (mingw-w64's winpthreads)
// wakes a waiting thread through a semaphore, which under Wine is a round trip to the
// wineserver, and the planner's threads wake each other for every batch of rows and every block
// of a workbook inflated.
#pragma once

#include <mutex>

#ifndef _WIN32
#include <condition_variable>
#endif

namespace vantrel::platform {

#ifdef _WIN32

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class ConditionVariable;
    void* lock_ = nullptr;  // an SRWLOCK, as SRWLOCK_INIT makes it
};

class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;
    // Unlocks the lock's mutex while it waits, as std::condition_variable::wait; it may return
    // without a notification.
    void wait(std::unique_lock<Mutex>& lock);
    template <typename Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
        while (!ready()) {
            wait(lock);
        }
    }
    void notify_one();
    void notify_all();

private:
    void* variable_ = nullptr;  // a CONDITION_VARIABLE, as CONDITION_VARIABLE_INIT makes it
};

#else

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

#endif

}  // namespace vantrel::platform
