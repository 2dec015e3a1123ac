// OpenDocument spreadsheets (.ods): content.xml's tables, their repeated and covered cells
// counted as columns and rows.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "plan/table.h"

namespace vantrel::plan {

// Rows of a table of the .ods package at `path`: `sheet` by name, or the first visible table.
// Throws ReadError (and ZipError for a package that cannot be read).
std::unique_ptr<RowSource> OpenOds(const QString& path, const QString& sheet);

// The names of the tables that are not hidden, in order.
QStringList OdsSheets(const QString& path);

}  // namespace vantrel::plan
