// The web page reader on any bytes: every table of the page read through the planner's row
// protocol, nested ones and those the planner would pass over too.
#include <cstdint>
#include <string>

#include "fuzz_checks.h"
#include "plan/read/html_table.h"
#include "plan/read/streamed_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const fuzz::FilesOpen files;
    try {
        const plan::HtmlBook book =
            plan::HtmlBook::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
        if (static_cast<std::size_t>(book.tables().size()) != book.size()) {
            fuzz::Broken("the tables named are not the tables read");
        }
        for (std::size_t i = 0; i < book.size(); ++i) {
            fuzz::ReadAll(*book.table(i), plan::kMaxRows, plan::kMaxColumns);
        }
    } catch (const plan::ReadError& e) {
        if (e.message.empty()) {
            fuzz::Broken("a refusal that says nothing");
        }
    }
    return 0;
}
