#include "plan/write/cards.h"

#include <algorithm>

#include "calc/input_field.h"

namespace vantrel::plan {
namespace {

using platform::Align;
using platform::Page;
using platform::PageFrame;
using platform::PageLine;
using platform::PageSurface;
using platform::PageText;
using platform::TextStyle;
using platform::Weight;

constexpr double kMm = 72 / 25.4;
constexpr double kPageWidth = 210 * kMm;  // A4, portrait
constexpr double kPageHeight = 297 * kMm;
// The cards stand on the grid they have always been printed on, in dots of 300 dpi: 117 in
// from the top left corner (just under 10 mm), 2245 across and 3274 down, so that cards
// printed now line up with those printed before.
constexpr double kDot = 72.0 / 300;
constexpr double kMargin = 117 * kDot;
constexpr double kGridWidth = 2245 * kDot;
constexpr double kGridHeight = 3274 * kDot;
constexpr std::size_t kColumns = 2;
constexpr std::size_t kRows = 3;
static_assert(kColumns * kRows == kCardsPerPage);
// The sizes the notes may shrink to, in points, before they are cut.
constexpr std::array<double, 3> kNoteSizes{8, 7, 6};
// Lengths measured and added up may differ from the room they are held against in the last
// bits only; that much is not an overflow.
constexpr double kSlack = 1e-6;

constexpr TextStyle kOrder{10, Weight::Bold};
constexpr TextStyle kInput{8, Weight::Regular};
constexpr TextStyle kResult{17, Weight::Bold};
constexpr TextStyle kRefused{14, Weight::Bold};

// --- Where lines may end ---------------------------------------------------------------------

// The kinds of character that decide where a line may end, after the standard line-breaking
// classes: only those the cards' texts meet, and the rest as letters or ideographs.
enum class Breaks {
    Letter,       // AL
    Digit,        // NU
    Blank,        // SP
    Ideograph,    // ID
    Open,         // OP, fullwidth
    OpenNarrow,   // OP
    Close,        // CL, and CP fullwidth
    CloseNarrow,  // CP
    Quote,        // QU
    Exclamation,  // EX
    Infix,        // IS
    Slash,        // SY
    Hyphen,       // HY
    After,        // BA
    Nonstarter,   // NS
    Inseparable,  // IN
    Prefix,       // PR
    Postfix,      // PO
    Glue,         // GL
    Mark,         // CM
    Dash,         // B2
};

Breaks BreaksOf(char16_t c) {
    if (c <= u' ') {
        return Breaks::Blank;
    }
    if (c < 0x80) {
        if (c >= u'0' && c <= u'9') {
            return Breaks::Digit;
        }
        switch (c) {
            case u'(':
            case u'[':
            case u'{':
                return Breaks::OpenNarrow;
            case u')':
            case u']':
            case u'}':
                return Breaks::CloseNarrow;
            case u'"':
            case u'\'':
                return Breaks::Quote;
            case u'!':
            case u'?':
                return Breaks::Exclamation;
            case u',':
            case u'.':
            case u':':
            case u';':
                return Breaks::Infix;
            case u'/':
                return Breaks::Slash;
            case u'-':
                return Breaks::Hyphen;
            case u'%':
                return Breaks::Postfix;
            case u'$':
            case u'+':
            case u'\\':
                return Breaks::Prefix;
            case u'|':
                return Breaks::After;
            default:
                return Breaks::Letter;
        }
    }
    switch (c) {
        case 0x00A0:
            return Breaks::Glue;
        case 0x00B0:
        case 0x2030:
        case 0x2103:
        case 0xFF05:
            return Breaks::Postfix;
        case 0xFFE5:
            return Breaks::Prefix;
        case 0x2014:
            return Breaks::Dash;
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
            return Breaks::Quote;
        case 0x2024:
        case 0x2025:
        case 0x2026:
            return Breaks::Inseparable;
        case 0x3000:
            return Breaks::After;
        case 0x3001:
        case 0x3002:
        case 0xFF0C:
        case 0xFF0E:
        case 0x3009:
        case 0x300B:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0x3015:
        case 0x3017:
        case 0xFF09:
        case 0xFF3D:
        case 0xFF5D:
            return Breaks::Close;
        case 0x3008:
        case 0x300A:
        case 0x300C:
        case 0x300E:
        case 0x3010:
        case 0x3014:
        case 0x3016:
        case 0xFF08:
        case 0xFF3B:
        case 0xFF5B:
            return Breaks::Open;
        case 0xFF1A:
        case 0xFF1B:
        case 0x3005:
        case 0x30FB:
            return Breaks::Nonstarter;
        case 0xFF01:
        case 0xFF1F:
            return Breaks::Exclamation;
        default:
            break;
    }
    if (c >= 0x0300 && c <= 0x036F) {
        return Breaks::Mark;
    }
    return c >= 0x2E80 || (c >= 0xD800 && c <= 0xDFFF) ? Breaks::Ideograph : Breaks::Letter;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The next character's start after the one at `at`.
std::size_t NextCharacter(std::u16string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && IsLowSurrogate(text[at])) {
        ++at;
    }
    return at;
}

// Where a line may end next after `from`: the text's end at the latest.
std::size_t NextBreak(std::u16string_view text, std::size_t from) {
    std::size_t at = NextCharacter(text, from);
    while (at < text.size() && !MayBreakBefore(text, at)) {
        at = NextCharacter(text, at);
    }
    return at;
}

// The end of text[from, to) without the blanks that end it.
std::size_t WithoutBlanks(std::u16string_view text, std::size_t from, std::size_t to) {
    while (to > from && BreaksOf(text[to - 1]) == Breaks::Blank) {
        --to;
    }
    return to;
}

// Each card's texts are drawn one line to a command: a cell's line breaks and tabs become
// blanks, so that no binding breaks a line of its own.
std::u16string OneLine(std::u16string text) {
    std::replace_if(
        text.begin(), text.end(),
        [](char16_t c) { return c < u' ' || c == 0x2028 || c == 0x2029 || c == 0x7F; }, u' ');
    return text;
}

// --- One card --------------------------------------------------------------------------------

struct Box {
    double left;
    double top;
    double width;
    double height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// What a card says for input `i`: the text the sheet gave, or the value used for an empty
// one.
std::u16string InputLine(const Card& card, std::size_t i) {
    const InputField& field = kInputFields[i];
    std::u16string line = std::u16string(field.label) + u"：";
    const std::u16string unit = u' ' + std::u16string(field.unit);
    const std::u16string& given = card.inputs[i];
    if (card.defaulted[i]) {
        return line + std::u16string(kDefaultText) + unit + std::u16string(kDefaultMark);
    }
    if (!given.empty()) {
        return line + given + unit;
    }
    // Empty with no default: the window reads it as 0; in an error row nothing was used.
    const std::u16string empty = u"（空）";
    return line + (card.error ? empty : u'0' + unit + empty);
}

// The notes in `area`: wrapped, at a smaller size if need be, and where they still do not
// fit, as much as does followed by the mark that the rest is in the sheet.
void AddNotes(Page& page, const Box& area, const std::u16string& notes, PageSurface& surface) {
    auto lay = [&](std::u16string_view text, const TextStyle& style, double spacing) {
        const auto lines =
            static_cast<std::size_t>(std::max(0.0, (area.height + kSlack) / spacing));
        return Wrapped(text, area.width, style, surface, lines);
    };
    auto add = [&](const std::vector<std::u16string>& lines, const TextStyle& style,
                   double spacing) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            page.items.push_back(PageText{lines[i], area.left,
                                          area.top + spacing * static_cast<double>(i), area.width,
                                          spacing, style, Align::Left});
        }
    };
    for (const double points : kNoteSizes) {
        const TextStyle style{points, Weight::Regular};
        const double spacing = surface.measure(u"", style).lineSpacing;
        if (const auto lines = lay(notes, style, spacing)) {
            add(*lines, style, spacing);
            return;
        }
    }
    const TextStyle smallest{kNoteSizes.back(), Weight::Regular};
    const double spacing = surface.measure(u"", smallest).lineSpacing;
    // Cut between characters only: the starts of the notes' characters, and their end.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < notes.size(); at = NextCharacter(notes, at)) {
        cuts.push_back(at);
    }
    cuts.push_back(notes.size());
    auto cut = [&](std::size_t kept) {
        return notes.substr(0, cuts[kept]) + std::u16string(kNotesCut);
    };
    std::size_t low = 0;  // fits with the mark
    std::size_t high = cuts.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (lay(cut(mid), smallest, spacing)) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // Even the mark alone may not fit a card crowded by its columns: as much as fits shows.
    const std::u16string shown = cut(low);
    auto lines = Wrapped(shown, area.width, smallest, surface, shown.size() + 1);
    const auto room = static_cast<std::size_t>(std::max(0.0, (area.height + kSlack) / spacing));
    lines->resize(std::min(lines->size(), room));
    add(*lines, smallest, spacing);
}

// One card in `box`.
void AddCard(Page& page, const Box& box, const Card& card, PageSurface& surface) {
    page.items.push_back(PageFrame{box.left, box.top, box.width, box.height, 0.3 * kMm});
    const Box inner{box.left + 4 * kMm, box.top + 3 * kMm, box.width - 8 * kMm,
                    box.height - 6 * kMm};
    double y = inner.top;
    auto line = [&](const std::u16string& text, const TextStyle& style) {
        const std::u16string shown = Elided(text, inner.width, style, surface);
        const double height = surface.measure(shown, style).height;
        page.items.push_back(
            PageText{shown, inner.left, y, inner.width, height, style, Align::Left});
        y += height;
    };
    for (const auto& [header, value] : card.identity) {
        line(OneLine(header + u"：" + value), kOrder);
    }
    y += 1.5 * kMm;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        line(OneLine(InputLine(card, i)), kInput);
    }
    y += 1.5 * kMm;
    page.items.push_back(PageLine{inner.left, y, inner.right(), y, 0.2 * kMm});
    y += 1 * kMm;
    if (card.error) {
        line(u"数据有误，未计算", kRefused);
    } else {
        line(u"纱线长度 " + OneLine(card.results[0]) + u" 米/个", kResult);
        line(u"盘头数 " + OneLine(card.results[1]) + u" 个", kResult);
        line(u"计数器 " + OneLine(card.results[2]), kResult);
    }
    if (!card.notes.empty()) {
        y += 1 * kMm;
        AddNotes(page, Box{inner.left, y, inner.width, inner.bottom() - y}, OneLine(card.notes),
                 surface);
    }
}

}  // namespace

bool MayBreakBefore(std::u16string_view text, std::size_t at) {
    if (at == 0 || at >= text.size() || IsLowSurrogate(text[at])) {
        return false;
    }
    const Breaks after = BreaksOf(text[at]);
    Breaks before = BreaksOf(text[at - 1]);
    if (after == Breaks::Blank || after == Breaks::Mark) {
        return false;
    }
    if (before == Breaks::Blank) {
        // After blanks a line may end, unless what stands before them holds on.
        std::size_t start = at - 1;
        while (start > 0 && BreaksOf(text[start - 1]) == Breaks::Blank) {
            --start;
        }
        if (start == 0) {
            return false;
        }
        const Breaks held = BreaksOf(text[start - 1]);
        const bool open = held == Breaks::Open || held == Breaks::OpenNarrow;
        const bool close = held == Breaks::Close || held == Breaks::CloseNarrow;
        return !(open || (held == Breaks::Quote && after == Breaks::Open) ||
                 (close && after == Breaks::Nonstarter) ||
                 (held == Breaks::Dash && after == Breaks::Dash));
    }
    auto is = [](Breaks kind, std::initializer_list<Breaks> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    using enum Breaks;
    if (is(after, {Close, CloseNarrow, Exclamation, Infix, Slash}) ||
        is(before, {Open, OpenNarrow}) || before == Glue || after == Glue || before == Quote ||
        after == Quote || is(after, {After, Hyphen, Nonstarter}) || after == Inseparable ||
        (is(before, {Close, CloseNarrow}) && after == Nonstarter) ||
        (before == Dash && after == Dash)) {
        return false;
    }
    // Words and numbers hold together, with their signs and units.
    if ((before == Letter && after == Digit) || (before == Digit && after == Letter) ||
        (before == Prefix && after == Ideograph) || (before == Ideograph && after == Postfix) ||
        (is(before, {Prefix, Postfix}) && after == Letter) ||
        (before == Letter && is(after, {Prefix, Postfix})) ||
        (is(before, {Prefix, Postfix, Digit, Infix, Slash, Hyphen}) && after == Digit) ||
        (is(before, {Digit, Close, CloseNarrow}) && is(after, {Prefix, Postfix})) ||
        (before == Letter && after == Letter) || (before == Infix && after == Letter) ||
        (is(before, {Letter, Digit}) && after == OpenNarrow) ||
        (before == CloseNarrow && is(after, {Letter, Digit}))) {
        return false;
    }
    return true;
}

std::u16string Elided(std::u16string_view text, double width, const TextStyle& style,
                      PageSurface& surface) {
    if (surface.measure(text, style).width <= width + kSlack) {
        return std::u16string(text);
    }
    constexpr std::u16string_view kEllipsis = u"…";
    const double room = width - surface.measure(kEllipsis, style).width;
    if (room < 0) {
        return std::u16string();
    }
    std::vector<std::size_t> ends;  // after each character
    for (std::size_t at = 0; at < text.size();) {
        at = NextCharacter(text, at);
        ends.push_back(at);
    }
    // The most characters whose advance stays short of the room (the first character that
    // reaches it goes), found by halving: the advance grows with every character.
    std::size_t low = 0;
    std::size_t high = ends.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (surface.measure(text.substr(0, ends[mid - 1]), style).width < room - kSlack) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return std::u16string(text.substr(0, low == 0 ? 0 : ends[low - 1])) + std::u16string(kEllipsis);
}

std::optional<std::vector<std::u16string>> Wrapped(std::u16string_view text, double width,
                                                   const TextStyle& style, PageSurface& surface,
                                                   std::size_t maxLines) {
    auto fits = [&](std::size_t from, std::size_t to) {
        return surface.measure(text.substr(from, to - from), style).width <= width + kSlack;
    };
    std::vector<std::u16string> lines;
    for (std::size_t start = 0; start < text.size();) {
        if (lines.size() == maxLines) {
            return std::nullopt;
        }
        std::size_t end = start;
        for (std::size_t next = NextBreak(text, start);; next = NextBreak(text, next)) {
            const bool fitting = fits(start, WithoutBlanks(text, start, next));
            if (end == start && !fitting) {
                // A word longer than the line: as many of its characters as fit, one at least.
                end = NextCharacter(text, start);
                while (end < next && fits(start, NextCharacter(text, end))) {
                    end = NextCharacter(text, end);
                }
                break;
            }
            if (!fitting) {
                break;
            }
            end = next;
            if (next == text.size()) {
                break;
            }
        }
        lines.emplace_back(text.substr(start, WithoutBlanks(text, start, end) - start));
        start = end;
    }
    return lines;
}

Page CardPage(std::span<const Card> cards, PageSurface& surface) {
    Page page{kPageWidth, kPageHeight, {}};
    const double width = kGridWidth / kColumns;
    const double height = kGridHeight / kRows;
    const double gap = 2 * kMm;
    for (std::size_t i = 0; i < cards.size() && i < kCardsPerPage; ++i) {
        const double x = kMargin + static_cast<double>(i % kColumns) * width;
        const double y = kMargin + static_cast<double>(i / kColumns) * height;
        AddCard(page, Box{x + gap, y + gap, width - 2 * gap, height - 2 * gap}, cards[i], surface);
    }
    return page;
}

void DrawJobCards(std::span<const Card> cards, PageSurface& surface) {
    if (cards.empty()) {
        surface.draw(CardPage(cards, surface));
        return;
    }
    for (std::size_t first = 0; first < cards.size(); first += kCardsPerPage) {
        const std::size_t count = std::min(kCardsPerPage, cards.size() - first);
        if (!surface.draw(CardPage(cards.subspan(first, count), surface))) {
            return;
        }
    }
}

}  // namespace vantrel::plan
