// The workbook readers on any file: each sheet OpenWorkbook chooses, read through the planner's
// row protocol. An input is the workbook's bytes, or the parts of a package (package.h), so that
// the XML the .xlsx and .ods readers parse can be changed without breaking check sums.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "package.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/workbooks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    static fuzz::ScratchFile file("");  // told by its bytes, not its name
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string package;
    if (fuzz::NamesParts(input)) {
        package = fuzz::Package(fuzz::Parts(input));
        input = package;
    }
    const std::string path = file.write(input);
    const vantrel::fuzz::FilesOpen files;
    try {
        const auto sheet = plan::OpenWorkbook(path, {}, [](const std::string& notice) {
            if (notice.empty()) {
                fuzz::Broken("a notice that says nothing");
            }
        });
        fuzz::ReadAll(*sheet, plan::kMaxRows, plan::kMaxColumns);
    } catch (const plan::ReadError& e) {
        if (e.message.empty()) {
            fuzz::Broken("a refusal that says nothing");
        }
    }
    return 0;
}
