// The files the program reads: CSV in UTF-8 or GB18030, the first (or a named) sheet of an
// .xlsx or .ods workbook.
#pragma once

#include <QString>

#include <cstdio>
#include <memory>

#include "plan/table.h"

namespace vantrel::plan {

// The text encoding of a CSV file by its bytes: "UTF-8" when they are valid UTF-8, else
// "GB18030".
QString GuessEncoding(std::FILE* in);

// Rows of a CSV file in the given encoding (as QStringDecoder names it).
std::unique_ptr<RowSource> OpenCsv(std::FILE* in, const QString& encoding);

// Rows of a workbook's sheet: `sheet` by name, or the first when empty. Throws ReadError.
std::unique_ptr<RowSource> OpenWorkbook(const QString& path, const QString& sheet);

}  // namespace vantrel::plan
