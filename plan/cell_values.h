// What a workbook's stored values look like to the person who sees them: day serials as ISO
// dates and times, number formats as the kind of value they show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plan/table.h"

namespace vantrel::plan {

// The text of a day serial as its kind shows it: "2026-05-01", "13:30:00" or
// "2026-05-01 13:30:00". In the 1900 system serial 60 is the 29 February 1900 that spreadsheet
// programs keep for compatibility; `date1904` counts from 1 January 1904.
std::string SerialText(double serial, CellKind kind, bool date1904 = false);

// The day serial (1900 system) of an ISO date, date and time ("2026-05-01T13:30:00", a 'Z' or
// fraction of a second ignored), or of a time alone ("13:30:00"); nullopt for other texts.
std::optional<double> SerialOfIso(std::string_view text);

// The kind of value a number format shows, by its format code, or by its id for a built-in
// format the file gives no code for. Number for General and plain number formats.
CellKind KindOfNumberFormat(int id, std::string_view code);

// A number cell's text as a person sees it: the number in General format for Number, the
// percentage ("5%") for Percent, the ISO form for dates and times.
std::string NumberCellText(double number, CellKind kind, bool date1904 = false);

// What a reader found in a cell, as the file keeps it, before anything is made of it.
struct FoundCell {
    enum class Value {
        None,     // nothing kept: no cell, or (with `formula`) a formula saved without its result
        Text,     // `text`; empty is no value, a formula's result or not
        Number,   // `number`, which the cell's style shows as `shown` (and `text` as the file
                  // shows it, where it keeps that)
        Iso,      // an ISO date, time or both in `text`, which the style shows as `shown`
        Boolean,  // `number` 0 or 1
        Error,    // `text`, as the sheet shows it
    };
    Value value = Value::None;
    std::string text = {};
    double number = 0;
    // What the number format or data style shows: Number for a plain number or no style;
    // Percent, Date, Time, DateTime or Boolean.
    CellKind shown = CellKind::Number;
    bool formula = false;
    bool date1904 = false;  // day serials count from 1 January 1904
};

// The cell a person sees, whatever wrote the file: a number as its style shows it (a number in
// a boolean style is a logical value), day serials in the 1900 system whatever the workbook's
// (so the same day in any output), an empty text as no value. A cell of no value has no text.
Cell DecideCell(FoundCell found);

}  // namespace vantrel::plan
