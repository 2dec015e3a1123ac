// OpenDocument spreadsheets (.ods): content.xml's tables, their repeated and covered cells
// counted as columns and rows; and the same document saved flat as one XML file (.fods).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "plan/table.h"

namespace vantrel::plan {

// A package (.ods), or a flat document: the package's content and styles in one XML file.
enum class OdsForm { Package, Flat };

// Rows of a table of the .ods package at `path`: `sheet` by name, or the first visible table.
// Throws ReadError (and ZipError for a package that cannot be read).
std::unique_ptr<RowSource> OpenOds(const QString& path, const QString& sheet,
                                   OdsForm form = OdsForm::Package);

// The names of the tables that are not hidden, in order.
QStringList OdsSheets(const QString& path, OdsForm form = OdsForm::Package);

}  // namespace vantrel::plan
