// Job cards for the warping floor: several to an A4 page, each with the order's identifying
// columns, the six inputs, the three results in large type and the notes, in black on white
// so they stay legible from any printer.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "plan/work/run.h"

namespace vantrel::plan {

// The text that ends notes cut short because the card has no more room for them.
inline constexpr std::u16string_view kNotesCut = u"……（其余见表格）";
// What follows the value of an input that was empty and took its default: "1 倍（默认）".
inline constexpr std::u16string_view kDefaultMark = u"（默认）";

// The installed faces the cards are drawn in: those of the cards' own list that cover
// Simplified Chinese, else any face that does; empty when none does (the cards would show
// boxes). Needs a QGuiApplication.
QStringList CardFamilies();

// Writes the cards as a PDF (faces embedded) to the open file `fd`, which it leaves open,
// every write checked. Nothing when they were written; else why not, in Chinese. Needs a
// QGuiApplication and CardFamilies() not empty.
//   inputs: "1.2" -> "缩率：1.2 倍";  "" taking the default -> "缩率：1 倍（默认）"
//   notes too long for the card: as much as fits at the smallest size, then kNotesCut
std::optional<QString> WriteJobCards(const std::vector<CardJob>& jobs, int fd);

}  // namespace vantrel::plan
