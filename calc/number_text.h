// The four rules by which numbers pass between field texts and doubles.
//
// Field texts are UTF-16, as the window's text fields hold them; each rule also takes and
// gives UTF-8, for the same result: every character a rule reads or writes is ASCII, and no
// byte of a longer UTF-8 character is one. The rules never depend on the locale: the decimal
// point is always '.', and no grouping separator is read or written.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// What NumberToText and WholeNumberText write for a value that is not a finite number (a zero
// divisor, an overflow beyond the double range). It holds no digit, so no reader mistakes it
// for a figure; the window keeps it as it stands.
inline constexpr std::u16string_view kNoResult = u"无结果";
inline constexpr std::string_view kNoResultUtf8 = "无结果";

// The value of the leading number of a text; never fails.
// Blanks, tabs and line feeds are skipped wherever they stand. One leading sign, digits with at
// most one '.', then after a digit an optional exponent (E, e, D or d, sign, digits). Reading
// stops at the first character that cannot continue the number. No digit at all reads 0.
// An exponent letter with no digit after it is ignored. Beyond the double range: +-inf or +-0.
//   "" -> 0       " " -> 0      "." -> 0       "abc" -> 0
//   "0.3" -> 0.3  "5." -> 5     ".5" -> 0.5    "1.2.3" -> 1.2
//   "1 2" -> 12   "12a7" -> 12  "1.5E+20" -> 1.5e20   "2d3" -> 2000   "1E" -> 1
// The result is the double nearest to the decimal number read, however many digits it has.
double ReadNumber(std::u16string_view text);
double ReadNumber(std::string_view utf8);

// Whether the whole text, less blanks at both ends, is exactly one number: an optional sign,
// digits with at most one '.' and at least one digit, and an optional exponent with digits.
//   "5." ".5" "007" " 0.3 " "-1e5" -> true
//   "" "." "1.2.3" "1 2" "12a" "1e" "1,000" "&H10" -> false
bool IsNumericText(std::u16string_view text);
bool IsNumericText(std::string_view utf8);

// The value rounded to 15 significant digits. Decimal exponents -4 to 14 are written
// positionally with trailing fraction zeros dropped; others as a shortest mantissa, 'E', a
// sign and at least two exponent digits. Zero (also -0) is "0"; non-finite is kNoResult.
//   3 -> "3"   2.5 -> "2.5"   0.0001 -> "0.0001"   105.00000000000001 -> "105"
//   1e15 -> "1E+15"   1.5e20 -> "1.5E+20"   0.00001 -> "1E-05"   -2.5 -> "-2.5"
std::u16string NumberToText(double value);
void NumberToText(double value, std::string& utf8);  // written over utf8, its memory kept

// The value rounded to a whole number, halves away from zero, written with all integer digits
// and nothing else ("#0"). A value that rounds to zero, of either sign, is "0". From 2^53 on,
// where a double no longer holds every digit, the 15 significant digits that NumberToText
// would show are padded with zeros. Non-finite is kNoResult.
//   2.5 -> "3"   2.4 -> "2"   463.5 -> "464"   -0.4 -> "0"   1e20 -> "100000000000000000000"
std::u16string WholeNumberText(double value);
void WholeNumberText(double value, std::string& utf8);

// The display chain for a rounded result: WholeNumberText(ReadNumber(NumberToText(value))),
// keeping kNoResult as it is. It rounds twice: 2.4999999999999996 -> "3".
std::u16string DisplayWholeNumber(double value);
void DisplayWholeNumber(double value, std::string& utf8);

}  // namespace vantrel
