// The rows' cards made plain for the layout in cards.cpp, in a file of its own: the rows' types
// are the planner's, the layout needs none of them.
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/work/run.h"
#include "plan/write/cards.h"

namespace vantrel::plan {

Card CardOf(const CardJob& job) {
    Card card;
    for (const auto& [header, value] : job.identity) {
        card.identity.emplace_back(Utf16(header), Utf16(value));
    }
    for (std::size_t i = 0; i < job.inputs.size(); ++i) {
        card.inputs[i] = Utf16(job.inputs[i]);
    }
    card.error = job.result.error;
    for (std::size_t i = 0; i < job.result.results.size(); ++i) {
        card.results[i] = Utf16(job.result.results[i]);
    }
    card.defaulted = job.result.defaulted;
    card.notes = Utf16(Joined(job.result.notes, "；"));
    return card;
}

}  // namespace vantrel::plan
