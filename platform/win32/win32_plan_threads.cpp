// The planner's mutex and condition variable on Windows (platform/plan_threads.h): an SRWLOCK
// and a CONDITION_VARIABLE, which are Windows 7's too.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/plan_threads.h"

namespace vantrel::platform {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "each kept in a pointer's place, null as its _INIT makes it");

PSRWLOCK Srw(void*& place) {
    return reinterpret_cast<PSRWLOCK>(&place);
}

PCONDITION_VARIABLE Condition(void*& place) {
    return reinterpret_cast<PCONDITION_VARIABLE>(&place);
}

}  // namespace

void Mutex::lock() {
    AcquireSRWLockExclusive(Srw(lock_));
}

void Mutex::unlock() {
    ReleaseSRWLockExclusive(Srw(lock_));
}

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
    SleepConditionVariableSRW(Condition(variable_), Srw(lock.mutex()->lock_), INFINITE, 0);
}

void ConditionVariable::notify_one() {
    WakeConditionVariable(Condition(variable_));
}

void ConditionVariable::notify_all() {
    WakeAllConditionVariable(Condition(variable_));
}

}  // namespace vantrel::platform
