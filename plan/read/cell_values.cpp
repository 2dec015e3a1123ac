#include "plan/read/cell_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "calc/number_text.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

const long long kEpoch1900 = DaysFromCivil(1899, 12, 30);  // serial 0 from March 1900 on
const long long kEpoch1904 = DaysFromCivil(1904, 1, 1);

template <typename T>
bool Digits(std::string_view text, std::size_t at, std::size_t count, T& value) {
    if (at + count > text.size()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + count, value);
    return error == std::errc() && end == text.data() + at + count;
}

unsigned DaysInMonth(long long y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

bool IsBooleanText(std::string_view text) {
    for (const std::string_view shown :
         {"TRUE", "FALSE", "True", "False", "true", "false", "真", "假"}) {
        if (text == shown) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string SerialText(double serial, CellKind kind, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) {
        return Utf8(NumberToText(serial));  // no date: shown as the number
    }
    double whole = std::floor(serial);
    long long seconds = std::llround((serial - whole) * 86400);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    char date[32] = "";
    if (!date1904 && whole == 60) {
        std::snprintf(date, sizeof date, "1900-02-29");
    } else {
        const long long days = static_cast<long long>(whole) +
                               (date1904 ? kEpoch1904 : kEpoch1900) + (!date1904 && whole < 60);
        long long y = 0;
        unsigned m = 0;
        unsigned d = 0;
        CivilFromDays(days, y, m, d);
        std::snprintf(date, sizeof date, "%04lld-%02u-%02u", y, m, d);
    }
    char time[64];
    std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    switch (kind) {
        case CellKind::Date:
            return date;
        case CellKind::Time:
            return time;
        default:
            return std::string(date) + ' ' + time;
    }
}

std::optional<double> SerialOfIso(std::string_view text) {
    double day = 0;
    std::size_t at = 0;
    long long y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, m) || !Digits(text, 8, 2, d) || m < 1 ||
            m > 12 || d < 1 || (d > DaysInMonth(y, m) && !(y == 1900 && m == 2 && d == 29))) {
            return std::nullopt;  // no such day: not taken for the one it would run on to
        }
        day = static_cast<double>(DaysFromCivil(y, m, d) - kEpoch1900);
        if (y == 1900 && m == 2 && d == 29) {
            day = 60;  // the 29 February 1900 that spreadsheet programs keep
        } else if (day < 61) {
            day -= 1;  // before it
        }
        at = 10;
        if (at == text.size()) {
            return day;
        }
        if (text[at] != 'T' && text[at] != ' ') {
            return std::nullopt;
        }
        ++at;
    }
    unsigned h = 0;
    unsigned min = 0;
    unsigned s = 0;
    if (!Digits(text, at, 2, h) || at + 2 >= text.size() || text[at + 2] != ':' ||
        !Digits(text, at + 3, 2, min) || h > 24 || min > 59 || (h == 24 && min > 0)) {
        return std::nullopt;
    }
    at += 5;
    if (at < text.size() && text[at] == ':') {
        if (!Digits(text, at + 1, 2, s) || s > 60 || (h == 24 && s > 0)) {
            return std::nullopt;
        }
        at += 3;
    }
    while (at < text.size() &&
           (text[at] == '.' || text[at] == 'Z' || (text[at] >= '0' && text[at] <= '9'))) {
        ++at;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return day + (h * 3600.0 + min * 60.0 + s) / 86400.0;
}

CellKind KindOfNumberFormat(int id, std::string_view code) {
    // A format's own code says what it shows; a built-in one without a code, its id (ids 27
    // to 36 and 50 to 58 are the dates and times of the Chinese, Japanese and Korean sets).
    if (code.empty()) {
        if (id == 9 || id == 10) {
            return CellKind::Percent;
        }
        if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 ||
            (id >= 50 && id <= 58)) {
            return CellKind::Date;
        }
        if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47)) {
            return CellKind::Time;
        }
        if (id == 22) {
            return CellKind::DateTime;
        }
        return CellKind::Number;
    }
    // The first section of the code, without its quoted texts, escaped and padding
    // characters, colours and locales; elapsed-time brackets ([h], [mm]) count as time.
    bool date = false;
    bool time = false;
    bool percent = false;
    bool month = false;
    std::string lowered;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') {
            break;
        }
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            const std::string_view inside =
                code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' ||
                                    inside[0] == 'M' || inside[0] == 's' || inside[0] == 'S')) {
                time = true;
            }
            i = close == std::string_view::npos ? code.size() : close;
        } else {
            lowered += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    if (lowered == "general" || lowered == "@") {
        return CellKind::Number;
    }
    for (const std::string_view marker : {"am/pm", "a/p", "上午/下午"}) {
        if (const std::size_t at = lowered.find(marker); at != std::string::npos) {
            time = true;
            lowered.erase(at, marker.size());
        }
    }
    for (const char c : lowered) {
        if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == 'm') {
            month = true;
        } else if (c == '%') {
            percent = true;
        }
    }
    if (month && !time) {
        date = true;  // m with no hours or seconds beside it is the month
    }
    if (date && time) {
        return CellKind::DateTime;
    }
    if (date) {
        return CellKind::Date;
    }
    if (time) {
        return CellKind::Time;
    }
    return percent ? CellKind::Percent : CellKind::Number;
}

std::string NumberCellText(double number, CellKind kind, bool date1904) {
    switch (kind) {
        case CellKind::Percent:
            // A number no percentage can show (past the double range a hundred times over)
            // shows as itself.
            if (!std::isfinite(number * 100)) {
                return Utf8(NumberToText(number));
            }
            return Utf8(NumberToText(number * 100)) + '%';
        case CellKind::Date:
        case CellKind::Time:
        case CellKind::DateTime:
            return SerialText(number, kind, date1904);
        default:
            return Utf8(NumberToText(number));
    }
}

// Each cell made whole where it is decided: a literal assigned to a cell's string trips
// GCC 12's -Wrestrict at -O3.
Cell DecideCell(FoundCell found) {
    auto logical = [](double number) {
        return Cell{number != 0 ? "TRUE" : "FALSE", std::nullopt, CellKind::Boolean};
    };
    switch (found.value) {
        case FoundCell::Value::None:
            if (found.formula) {
                return Cell{"=", std::nullopt, CellKind::NoValue};  // the row is not blank
            }
            return Cell{};
        case FoundCell::Value::Text:
            return Cell{std::move(found.text)};
        case FoundCell::Value::Boolean:
            return logical(found.number);
        case FoundCell::Value::Error:
            return Cell{found.text.empty() ? std::string("#VALUE!") : std::move(found.text),
                        std::nullopt, CellKind::Error};
        case FoundCell::Value::Number: {
            // A logical value kept as a number: in a boolean style, or showing TRUE or FALSE
            // (as LibreOffice saves one it read from another workbook, with no style).
            if ((found.shown == CellKind::Boolean ||
                 (found.shown == CellKind::Number && IsBooleanText(found.text))) &&
                (found.number == 0 || found.number == 1)) {
                return logical(found.number);
            }
            const CellKind kind = found.shown == CellKind::Boolean ? CellKind::Number : found.shown;
            double number = found.number;
            if (found.date1904 && (kind == CellKind::Date || kind == CellKind::DateTime)) {
                // The same day counted from 1900, as every output keeps it.
                number += static_cast<double>(kEpoch1904 - kEpoch1900);
            }
            return Cell{NumberCellText(number, kind), number, kind};
        }
        case FoundCell::Value::Iso: {
            const std::string_view iso = found.text;
            const std::optional<double> serial = SerialOfIso(iso);
            CellKind kind = CellKind::DateTime;
            if (found.shown == CellKind::Date || found.shown == CellKind::Time ||
                found.shown == CellKind::DateTime) {
                kind = found.shown;
            } else if (iso.find('-') == std::string_view::npos) {
                kind = CellKind::Time;
            } else if (iso.size() <= 10 || (serial && *serial == std::floor(*serial))) {
                kind = CellKind::Date;  // a day at midnight, as a date-only style shows it
            }
            return Cell{serial ? SerialText(*serial, kind) : std::move(found.text), serial, kind};
        }
    }
    return Cell{};
}

}  // namespace vantrel::plan
