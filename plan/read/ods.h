// OpenDocument spreadsheets (.ods): content.xml's tables, their repeated and covered cells
// counted as columns and rows; and the same document saved flat as one XML file (.fods).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

// A package (.ods), or a flat document: the package's content and styles in one XML file.
enum class OdsForm { Package, Flat };

// Rows of a table of the .ods package at `path`: `sheet` by name, or the first visible table
// (both in UTF-8). Throws ReadError (and ZipError for a package that cannot be read).
std::unique_ptr<RowSource> OpenOds(const std::string& path, const std::string& sheet,
                                   OdsForm form = OdsForm::Package);

// The names of the tables that are not hidden, in order.
std::vector<std::string> OdsSheets(const std::string& path, OdsForm form = OdsForm::Package);

// The tops of the visible tables of the .ods package (or flat document) at `path`, looked at in
// their order in one reading of its content: however many tables come before one, they are not read
// again. Throws ReadError (and ZipError) as OpenOds() does.
class OdsTops {
public:
    OdsTops(const std::string& path, OdsForm form);
    ~OdsTops();
    OdsTops(const OdsTops&) = delete;
    OdsTops& operator=(const OdsTops&) = delete;
    // The rows of the visible table `i` (0 for the first), for LookAtTop(): no rows past the
    // last table; its rewind() reads nothing again. Asked in the tables' order, none again.
    RowSource& table(std::size_t i);

private:
    class Walk;
    std::unique_ptr<Walk> walk_;
};

}  // namespace vantrel::plan
