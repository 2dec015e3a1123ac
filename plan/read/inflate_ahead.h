// A large part of a ZIP package inflated on a thread of its own, a few blocks ahead of the
// thread that reads them, so that inflating goes on beside the reading.
#pragma once

#include <deque>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "plan/read/zip.h"
#include "platform/plan_threads.h"

namespace vantrel::plan {

class InflatedAhead {
public:
    // Throws ZipError, as ZipPart does.
    InflatedAhead(const ZipArchive& archive, const ZipArchive::Entry& entry);
    ~InflatedAhead();
    InflatedAhead(const InflatedAhead&) = delete;
    InflatedAhead& operator=(const InflatedAhead&) = delete;

    // As ZipPart::next(), and throws what it throws.
    bool next(std::string& out);

private:
    void inflate();

    ZipPart part_;
    platform::Mutex mutex_;
    platform::ConditionVariable changed_;
    std::deque<std::string> ready_;   // inflated, not yet taken
    std::vector<std::string> spare_;  // taken, for the thread to fill again
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// Parts packed larger than this are inflated ahead; smaller ones are read straight.
inline constexpr std::uint64_t kInflatedAheadFrom = 1 << 20;

}  // namespace vantrel::plan
