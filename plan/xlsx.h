// Office Open XML workbooks (.xlsx), whoever wrote them: the workbook's sheets by its
// relationships, shared strings, and what each cell's number format says it shows.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "plan/table.h"

namespace vantrel::plan {

// Rows of a sheet of the .xlsx package at `path`: `sheet` by name, or the first visible
// worksheet (never a chart sheet). Throws ReadError (and ZipError for a package that cannot be
// read).
std::unique_ptr<RowSource> OpenXlsx(const QString& path, const QString& sheet);

// The names of the visible worksheets, in the workbook's order.
QStringList XlsxWorksheets(const QString& path);

}  // namespace vantrel::plan
