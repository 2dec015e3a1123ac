// Job cards for the warping floor: several to an A4 page, each with the order's identifying
// columns, the six inputs, the three results in large type and the notes, in black on white
// so they stay legible from any printer. What a card shows and where is decided here, in
// plain C++; a desktop's binding (platform/card_drawing.h) only measures and draws.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/card_drawing.h"

namespace vantrel::plan {

struct CardJob;  // plan/work/run.h

// The text that ends notes cut short because the card has no more room for them.
inline constexpr std::u16string_view kNotesCut = u"……（其余见表格）";
// What follows the value of an input that was empty and took its default: "1 倍（默认）".
inline constexpr std::u16string_view kDefaultMark = u"（默认）";

// What one card says, as the row's work left it.
struct Card {
    // The columns that identify the order: header, value (which may be empty).
    std::vector<std::pair<std::u16string, std::u16string>> identity;
    std::array<std::u16string, 6> inputs;  // as the sheet gives them
    bool error = false;                    // a field that is not a number: no results
    std::array<std::u16string, 3> results;
    std::array<bool, 6> defaulted{};  // the inputs that were empty and took the default
    std::u16string notes;             // joined with "；"
};

// What a card says of a row: its texts as the row's work left them, the notes joined with "；".
// (In cards_of_jobs.cpp, beside the rows' own types.)
Card CardOf(const CardJob& job);

// The cards that fit one page.
inline constexpr std::size_t kCardsPerPage = 6;

// Lays the cards out six to an A4 page and hands the pages to `surface` in order, until it
// takes no more. No card at all still makes one empty page, so that a file is a document.
//   inputs: "1.2" -> "缩率：1.2 倍";  "" taking the default -> "缩率：1 倍（默认）"
//   notes too long for the card: as much as fits at the smallest size, then kNotesCut
void DrawJobCards(std::span<const Card> cards, platform::PageSurface& surface);

// One page of at most kCardsPerPage cards, left to right, then top to bottom.
platform::Page CardPage(std::span<const Card> cards, platform::PageSurface& surface);

// `text` as it fits `width` on one line: whole, or as much of it as leaves room for "…"
// and then "…"; a character is never cut in two.
std::u16string Elided(std::u16string_view text, double width, const platform::TextStyle& style,
                      platform::PageSurface& surface);

// Whether a line may end just before text[at] (0 < at < size): between ideographs, after a
// blank or a hyphen; never before closing punctuation, a fullwidth colon or semicolon or
// "…", after an opening one, inside a word or a number, nor around a straight quotation mark.
//   "纱线长度" at 1 -> true;  "数值。；缩" before "。" or "；" -> false, before "缩" -> true
//   "0.3~5" anywhere -> false;  "（空）" after "（" -> false
bool MayBreakBefore(std::u16string_view text, std::size_t at);

// `text` wrapped to lines `width` wide, each as long as fits, broken where MayBreakBefore
// allows and anywhere in a word longer than a line; the blanks that end a line are not
// drawn. Nullopt once more than `maxLines` lines would be needed.
std::optional<std::vector<std::u16string>> Wrapped(std::u16string_view text, double width,
                                                   const platform::TextStyle& style,
                                                   platform::PageSurface& surface,
                                                   std::size_t maxLines);

}  // namespace vantrel::plan
