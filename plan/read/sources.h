// The text files the program reads: CSV in UTF-8, GB18030 or UTF-16, fields parted by commas (or by
// semicolons or tabs, where the header says so). Workbooks are read in workbooks.h.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "plan/table.h"

namespace vantrel::plan {

// The text encoding of a CSV file by its bytes: "UTF-16LE" or "UTF-16BE" after their
// byte-order marks, "UTF-8" when they are valid UTF-8, else "GB18030"; for bytes valid in
// neither, the one they keep to for more lines.
std::string GuessEncoding(std::FILE* in);

// Rows of a CSV file in the given encoding (a name platform::OpenTextDecoder knows). The fields
// are parted by commas, unless the header is found only when they are parted by semicolons or
// tabs.
std::unique_ptr<RowSource> OpenCsv(std::FILE* in, std::string_view encoding);

}  // namespace vantrel::plan
