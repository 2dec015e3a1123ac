// The .xlsx workbook the program writes: one sheet, its rows made into XML and deflated a
// batch at a time on the threads that work them out, the deflated batches kept in a temporary
// file until the end, when the package is written: the parts around the sheet, the sheet's
// start (with the widths of the columns of dates), the batches one after another, its end.
// Batches deflated apart and ended with a sync flush make one deflate stream, and their check
// sums combine, so the package is what one deflate of the whole sheet would give.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plan/per_thread.h"
#include "plan/text.h"
#include "plan/write/sinks.h"
#include "platform/plan_system.h"

namespace vantrel::plan {
namespace {

constexpr std::size_t kMaxRows = 1048576;
// Column 16384 is XFD, so a column's letters are at most three.
constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kMaxText = 32767;  // characters in a cell

// The cell styles of styles.xml, by their place in cellXfs.
enum Style { kGeneral, kDate, kTime, kDateTime, kPercent, kFinePercent };

// The part names here must match the names finish() gives its entries, with a leading slash added:
// "/xl/styles.xml" here is "xl/styles.xml" there.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// The sheet is found through r:id="rId1", which has to be the Id of the worksheet relationship in
// kWorkbookRelationships.
constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView/></bookViews>)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
    R"(</workbook>)";

constexpr std::string_view kWorkbookRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// Number formats: the dates' and times' own, and the built-in percentages 9 (0%) and 10 (0.00%).
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/>)"
    R"(<numFmt numFmtId="165" formatCode="hh:mm:ss"/>)"
    R"(<numFmt numFmtId="166" formatCode="yyyy-mm-dd hh:mm:ss"/></numFmts>)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="166" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="9" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="10" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(<dxfs count="0"/><tableStyles count="0"/></styleSheet>)";

// Stops short of the column widths: finish() appends `<cols>`, where there is one, and then
// `<sheetData>`, an order the format prescribes. The widths are not known until the last row has
// been encoded.
constexpr std::string_view kSheetStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/>)";

// Closes the `<sheetData>` that finish() opens, so the spooled rows fit between the two.
constexpr std::string_view kSheetEnd =
    R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";

// Low byte first, as ZIP fields are stored: 0x0403 becomes the bytes 03 04. Put32() and Put64()
// build on this, low half first.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::string& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}
// Reads back what Put64() wrote, from the highest byte down. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the rest of the value.
std::uint64_t Get64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(p[i]);
    }
    return v;
}

// A batch as seal() leaves it: rows, the XML's size and check sum, then the deflated XML.
constexpr std::size_t kSealHead = 24;

// A raw deflate stream, made once and reset for each batch it deflates.
struct DeflateStream {
    DeflateStream() = default;
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    // The flag, set once deflateInit2() has succeeded, keeps deflateEnd() off a stream that was
    // never set up. Copying is barred because two copies would free the same zlib state.
    ~DeflateStream() {
        if (ready) {
            deflateEnd(&z);
        }
    }
    z_stream z{};
    bool ready = false;
};

// Deflates `xml` onto `out` with `stream`, ended with a sync flush (or, `last`, the stream's
// end).
void Deflate(DeflateStream& stream, std::string_view xml, std::string& out, bool last) {
    if (!stream.ready) {
        // Negative window bits give raw deflate data without zlib's header and trailer, which is
        // what a ZIP entry holds and what lets batches be joined end to end.
        if (deflateInit2(&stream.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
        stream.ready = true;
    } else {
        // A reset keeps the allocated memory but forgets the earlier input, so a batch never
        // refers back to text from another one. That is why batches can be deflated on different
        // threads and still be joined in order.
        deflateReset(&stream.z);
    }
    z_stream& z = stream.z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    // A sync flush ends on a byte boundary without marking the last block, so more data may
    // follow. Z_FINISH marks the last block, so exactly one piece of a part, its last, may use it.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const std::size_t at = out.size();
        // An estimate with some slack; if the output does not fit, the loop goes round again and
        // adds more room behind what is already there.
        const std::size_t room = deflateBound(&z, z.avail_in) + 64;
        out.resize(at + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = static_cast<uInt>(room);
        const int status = deflate(&z, flush);
        // Cuts off the unused tail, so `out` ends at the last byte produced: with 1000 bytes of
        // room and 300 left over, 700 are kept.
        out.resize(at + room - z.avail_out);
        // With a sync flush, input used up is not enough: zlib may still hold output when the room
        // was filled exactly, so space must be left over too. With Z_FINISH, Z_STREAM_END alone
        // says that all is out.
        if (status == Z_STREAM_END || (!last && z.avail_in == 0 && z.avail_out > 0)) {
            return;
        }
        // Z_BUF_ERROR says that no progress was possible, not that the stream is broken, so the
        // loop continues with fresh room.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            throw std::bad_alloc();
        }
    }
}

std::uint32_t Crc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool Hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A text as the sheet's XML holds it: the markup characters as entities, characters XML
// cannot hold as _xHHHH_, and a text that reads as such an escape escaped itself.
void AppendText(std::string& xml, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '&':
                xml += "&amp;";
                continue;
            case '<':
                xml += "&lt;";
                continue;
            case '>':
                xml += "&gt;";
                continue;
            case '_':
                // The escape is seven characters, `i` to `i + 6`, hence the bound. A cell reading
                // "_x0041_" is written "_x005F_x0041_": the reader turns the first seven
                // characters back into an underscore and leaves the rest alone, where the bare
                // text would come back as "A".
                if (i + 6 < text.size() && text[i + 1] == 'x' && Hex(text[i + 2]) &&
                    Hex(text[i + 3]) && Hex(text[i + 4]) && Hex(text[i + 5]) &&
                    text[i + 6] == '_') {
                    xml += "_x005F_";
                    continue;
                }
                break;
            default:
                // A carriage return becomes _x000D_, since an XML parser would otherwise turn it
                // into a line feed. The cast matters for UTF-8: where char is signed, its bytes
                // from 0x80 up are negative and would pass for control characters.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    // Seven characters and the terminating zero.
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
                    xml += escape;
                    continue;
                }
                break;
        }
        xml += c;
    }
}

// Shortest digits that read back as the same double, with a point whatever the locale: 0.1 gives
// "0.1". The value must be finite, which encodeAt() checks first, as "inf" or "nan" is no number
// in the sheet.
void AppendNumber(std::string& xml, double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    xml.append(digits, end);
}

// Counts the bytes that begin a character, skipping UTF-8 continuation bytes (10xxxxxx): "第12" is
// five bytes and three characters.
std::size_t Characters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Rows come in by write(), which gathers them in `pending_`, or by writeEncoded(), as batches that
// encodeAt() and seal() made; both end in take(), which appends to the spool and keeps the totals
// finish() needs. encodeAt() and seal() are const and may run on several threads at once: they
// share `widths_`, which is atomic, and `streams_`, which is per thread. The other members belong
// to the thread that writes.
class Xlsx : public OutputSink {
public:
    // A failure here does not throw: `failure_` is set and `spool_` stays null, which makes
    // write() and writeEncoded() throw and finish() return false. `errno` is cleared first so that
    // an older error is not given as the reason.
    explicit Xlsx(const std::string& path) : path_(path) {
        errno = 0;
        spool_ = std::tmpfile();
        if (spool_ == nullptr) {
            failure_ = "无法在临时文件夹中创建临时文件" + Because(errno);
        }
        // Zero means that no date or time was seen in the column, and finish() then writes no
        // width for it.
        for (auto& width : widths_) {
            width.store(0, std::memory_order_relaxed);
        }
    }
    ~Xlsx() override {
        if (spool_ != nullptr) {
            // Closing a tmpfile() also deletes it.
            std::fclose(spool_);
        }
    }

    void write(const Row& row) override {
        if (spool_ == nullptr) {
            throw WriteError{failure_};
        }
        // The index counts from 0 over the whole sheet: with 500 rows in the spool and 20 pending,
        // this row is index 520 and is labelled row 521.
        encodeAt(row, static_cast<std::size_t>(rows_) + pendingRows_, pending_);
        ++pendingRows_;
        // A batch is sealed once its XML reaches 256 KiB (262144 bytes), which bounds the memory
        // held by `pending_` to about that and one row.
        if (pending_.size() >= (1 << 18)) {
            sealPending();
        }
    }
    bool encodes() const override { return true; }
    void encodeAt(const Row& row, std::size_t index, std::string& xml) const override;
    // Replaces `bytes` in place with the 24-byte head and the deflated data. Size and check sum
    // are taken from the XML before it is deflated, because ZIP records describe the unpacked
    // content.
    void seal(std::string& bytes, std::size_t rows) const override {
        std::string sealed;
        sealed.reserve(bytes.size() / 4 + kSealHead);
        Put64(sealed, rows);
        Put64(sealed, bytes.size());
        Put64(sealed, Crc(bytes));
        Deflate(streams_.get(), bytes, sealed, false);
        bytes.swap(sealed);
    }
    void writeEncoded(std::string_view bytes) override {
        if (spool_ == nullptr) {
            throw WriteError{failure_};
        }
        // Rows given to write() earlier stand before this batch, so they go to the spool first.
        // Batches land in the order of the calls, while their row numbers were fixed by
        // encodeAt(), so callers must hand them over in sheet order.
        sealPending();
        take(bytes);
    }
    bool finish() override;
    std::string failure() const override { return failure_; }

private:
    static std::string Because(int error) {
        // An `errno` of 0 gives no reason, and then the message goes without the bracketed part.
        return error != 0 ? "（" + WriteFailureText(error) + "）" : std::string();
    }
    void sealPending() {
        // Tests the count and not the text: blank rows add no XML but still have to be counted, or
        // the rows after them would get numbers too low.
        if (pendingRows_ > 0) {
            seal(pending_, pendingRows_);
            take(pending_);
            pending_.clear();
            pendingRows_ = 0;
        }
    }
    // A sealed batch into the spool.
    void take(std::string_view sealed) {
        // Too short to hold a head, so there is no batch in it; an empty string ends up here.
        if (sealed.size() < kSealHead) {
            return;
        }
        const std::uint64_t rows = Get64(sealed.data());
        const std::uint64_t size = Get64(sealed.data() + 8);
        const auto crc = static_cast<std::uint32_t>(Get64(sealed.data() + 16));
        rows_ += rows;
        // Blank rows count as well, since they use up row numbers. Exactly 1048576 rows pass; the
        // batch that goes beyond is refused before anything of it reaches the spool.
        if (rows_ > kMaxRows) {
            throw WriteError{Formatted(".xlsx 最多只能有 %1 行", kMaxRows)};
        }
        // Joins two check sums without the bytes themselves, for which zlib needs the length of
        // the second piece: the XML's size, not the deflated one.
        crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, crc, static_cast<z_off_t>(size)));
        xmlSize_ += size;
        const std::string_view deflated = sealed.substr(kSealHead);
        if (std::fwrite(deflated.data(), 1, deflated.size(), spool_) != deflated.size()) {
            throw WriteError{"无法写入临时文件夹中的临时文件（磁盘可能已满）"};
        }
        // finish() reads back exactly this many bytes and uses the sum for the sheet's packed
        // size.
        spooled_ += deflated.size();
    }

    // What the ZIP headers say of one part. `packed` is the deflated size and `offset` the place
    // of the part's local header in the package. put() fills in these two for the small parts;
    // finish() does so itself for the sheet.
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t packed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };
    bool put(std::FILE* out, Entry& entry, std::string_view packed);
    static std::string Header(const Entry& entry, bool central);

    std::string path_;
    std::FILE* spool_ = nullptr;
    std::string pending_;  // rows written one by one, not yet sealed
    std::size_t pendingRows_ = 0;
    // Rows in the spool, blank ones included; also the base for the index of the next row written.
    std::uint64_t rows_ = 0;
    std::uint64_t xmlSize_ = 0;  // of the rows' XML
    std::uint64_t spooled_ = 0;  // deflated bytes in the spool
    std::uint32_t crc_ = 0;
    // The widest a column's dates and times need, set by whichever thread encodes one.
    mutable std::array<std::atomic<std::uint8_t>, kMaxColumns> widths_;
    PerThread<DeflateStream> streams_;  // for each thread that seals rows, and this one
    // Set by the constructor or by finish(); write() and writeEncoded() put their own reasons into
    // the WriteError they throw.
    std::string failure_;
};

// Appends the row to `xml`, with `index` as its zero-based place in the sheet. Apart from `xml` it
// changes nothing but the column widths, so rows can be encoded in parallel.
void Xlsx::encodeAt(const Row& row, std::size_t index, std::string& xml) const {
    std::size_t used = row.size();
    // Cells at the end with neither text nor number are dropped before the limit is checked: a row
    // of 20000 cells with the last content in the third is a row of three.
    while (used > 0 && row[used - 1].text.empty() && !row[used - 1].number) {
        --used;
    }
    if (used > kMaxColumns) {
        throw WriteError{Formatted("这一行有 %1 列，超过 16384 列（到 XFD 列）的单元格"
                                   "无法写入 .xlsx；请改写为 .csv",
                                   used),
                         true};
    }
    if (used == 0) {
        // Its index is used up all the same, so the next row's number simply leaves a gap.
        return;  // a blank row is no row of the sheet's
    }
    // Each row and cell says where it stands: "A1" is column A of row 1.
    char rowDigits[24];
    const std::size_t digits = static_cast<std::size_t>(
        std::to_chars(rowDigits, rowDigits + sizeof rowDigits, index + 1).ptr - rowDigits);
    const std::string_view rowNumber(rowDigits, digits);
    xml += "<row r=\"";
    xml += rowNumber;
    xml += "\">";
    // Indexed by Style, so the order must follow the enum and cellXfs in kStyles. Each piece first
    // closes the quote of the `r` attribute that open() left open; style 0 is the default and
    // needs no `s`.
    static const char* const kOpen[] = {"\"><v>",         "\" s=\"1\"><v>", "\" s=\"2\"><v>",
                                        "\" s=\"3\"><v>", "\" s=\"4\"><v>", "\" s=\"5\"><v>"};
    auto open = [&](std::size_t c) {
        char letters[4];
        std::size_t n = 0;
        // Letters count from A = 1 with no zero digit, hence the `k - 1`. For c = 27, k = 28 gives
        // B and then k = 1 gives A; they come out last letter first, so the loop below reads them
        // backwards: "AB". c = 16383 gives D, F, X, that is "XFD".
        for (std::size_t k = c + 1; k > 0; k = (k - 1) / 26) {
            letters[n++] = static_cast<char>('A' + (k - 1) % 26);
        }
        xml += "<c r=\"";
        while (n > 0) {
            xml += letters[--n];
        }
        xml += rowNumber;
    };
    for (std::size_t c = 0; c < used; ++c) {
        const Cell& cell = row[c];
        // Needs `cell.number` to be set. A `width` of 0 asks for no column width, as for plain
        // numbers and percentages.
        auto number = [&](Style style, std::uint8_t width) {
            // Once the column is wide enough, further cells just read the shared value. Relaxed
            // order is enough, as no other data is published through it.
            if (width > 0 && widths_[c].load(std::memory_order_relaxed) < width) {
                widths_[c].store(width, std::memory_order_relaxed);
            }
            open(c);
            xml += kOpen[style];
            AppendNumber(xml, *cell.number);
            xml += "</v></c>";
        };
        // A boolean without a number goes by its text: exactly "TRUE" is 1, any other text is 0.
        if (!cell.number && cell.kind == CellKind::Boolean) {
            open(c);
            xml += cell.text == "TRUE" ? "\" t=\"b\"><v>1</v></c>" : "\" t=\"b\"><v>0</v></c>";
            continue;
        }
        // A number a spreadsheet cannot hold (infinite, not a number) is kept as its text.
        if (cell.number && std::isfinite(*cell.number)) {
            const double value = *cell.number;
            // Whole percentages are rarely exact in binary: 0.07 * 100 is 7.000000000000001, so a
            // distance below 1e-9 from a whole number counts as whole. 0.125 gives 12.5, half a
            // point away, and takes two decimals.
            const double points = value * 100;
            bool done = true;
            switch (cell.kind) {
                case CellKind::Date:
                    // The widths are the length of the shown text and one more: 10 characters for
                    // yyyy-mm-dd, 8 for hh:mm:ss, 19 for both with a space.
                    number(kDate, 11);
                    break;
                case CellKind::Time:
                    number(kTime, 9);
                    break;
                case CellKind::DateTime:
                    number(kDateTime, 20);
                    break;
                case CellKind::Percent:
                    // 5 % as 5%, 12.5 % as 12.50%: the value itself is kept whole either way.
                    number(std::abs(points - std::round(points)) < 1e-9 ? kPercent : kFinePercent,
                           0);
                    break;
                case CellKind::Boolean:
                    open(c);
                    xml += value != 0 ? "\" t=\"b\"><v>1</v></c>" : "\" t=\"b\"><v>0</v></c>";
                    break;
                case CellKind::Error:
                case CellKind::NoValue:
                    // Leaves the switch for the text branch below, even though the cell has a
                    // number.
                    done = false;  // its text
                    break;
                // A number in a cell of kind Text is still written as a number.
                case CellKind::Text:
                case CellKind::Number:
                    number(kGeneral, 0);
                    break;
            }
            if (done) {
                continue;
            }
        }
        // An empty cell between filled ones is left out; the others do not shift, because each
        // names its own column.
        if (cell.text.empty()) {
            continue;
        }
        // The byte length is never less than the character count, so the slower count runs just
        // for texts over 32767 bytes. 20000 Chinese characters take 60000 bytes and still pass.
        if (cell.text.size() > kMaxText && Characters(cell.text) > kMaxText) {
            throw WriteError{Formatted("单元格中的文字超过 .xlsx 允许的 %1 个字符", kMaxText),
                             true};
        }
        // Without xml:space="preserve" a reader may drop blanks at either end. front() and back()
        // need a text that is not empty, which the check above ensures.
        const bool keep = Blank(cell.text.front()) || Blank(cell.text.back());
        open(c);
        // The text stands in the cell itself instead of in a table of shared strings, so threads
        // encoding different rows need not agree on string numbers.
        xml += keep ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                    : "\" t=\"inlineStr\"><is><t>";
        AppendText(xml, cell.text);
        xml += "</t></is></c>";
    }
    xml += "</row>";
}

// Builds a part's local header or, with `central`, its record in the directory at the end. The two
// share the fields in the middle, whose order is fixed by the ZIP format.
std::string Xlsx::Header(const Entry& entry, bool central) {
    // 0xFFFFFFFF is itself the mark for "see the ZIP64 field", so a value equal to it has to move
    // there too. A local header holds no offset, so the offset counts for the central record
    // alone.
    const bool large = entry.size >= 0xFFFFFFFF || entry.packed >= 0xFFFFFFFF ||
                       (central && entry.offset >= 0xFFFFFFFF);
    std::string extra;
    if (large) {
        // The ZIP64 extra field: its tag, the length of what follows (two or three 8-byte values),
        // then the values. Once one value is too large, all are moved here and the 32-bit fields
        // are all set to 0xFFFFFFFF, so that the two always agree.
        Put16(extra, 0x0001);
        Put16(extra, central ? 24 : 16);
        Put64(extra, entry.size);
        Put64(extra, entry.packed);
        if (central) {
            Put64(extra, entry.offset);
        }
    }
    std::string header;
    Put32(header, central ? 0x02014b50 : 0x04034b50);
    if (central) {
        // Version 4.5 of the ZIP format brought ZIP64; 2.0 is enough for deflate.
        Put16(header, large ? 45 : 20);  // made by
    }
    Put16(header, large ? 45 : 20);          // needed to extract
    Put16(header, 0);                        // flags
    Put16(header, 8);                        // deflated
    Put16(header, 0);                        // 00:00
    // Years from 1980 in the high bits, then month and day: 0, 1, 1 gives 33. A fixed date keeps
    // the package's bytes independent of when it is written.
    Put16(header, (0 << 9) | (1 << 5) | 1);  // 1980-01-01
    Put32(header, entry.crc);
    // Packed size before full size here, the other way round in the ZIP64 field above.
    Put32(header, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.packed));
    Put32(header, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.size));
    Put16(header, static_cast<std::uint32_t>(entry.name.size()));
    Put16(header, static_cast<std::uint32_t>(extra.size()));
    if (central) {
        Put16(header, 0);  // comment
        Put16(header, 0);  // disk
        Put16(header, 0);  // internal attributes
        Put32(header, 0);  // external attributes
        Put32(header, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.offset));
    }
    header += entry.name;
    header += extra;
    return header;
}

// Seals what is left, then writes the whole package from front to back. `path_` is opened only
// after the spool is complete, so a failure up to then leaves a file already there untouched. All
// calls of encodeAt() must have ended, since the widths are read here.
bool Xlsx::finish() {
    if (spool_ == nullptr) {
        return false;
    }
    try {
        sealPending();
    } catch (const WriteError& e) {
        failure_ = e.reason;
        return false;
    }
    // Written bytes may still sit in the stream's buffer, so a full disk can show up at this flush
    // and not at the fwrite() before.
    if (std::fflush(spool_) != 0 || std::ferror(spool_) != 0) {
        failure_ = "无法写入临时文件夹中的临时文件（磁盘可能已满）";
        return false;
    }
    // The sheet's start, with the columns its dates and times need.
    std::string start(kSheetStart);
    std::string columns;
    for (std::size_t c = 0; c < kMaxColumns; ++c) {
        if (const unsigned width = widths_[c].load(std::memory_order_relaxed); width > 0) {
            // Columns count from 1 here: dates in column C (c = 2) give min="3" max="3"
            // width="11".
            columns += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) +
                       "\" width=\"" + std::to_string(width) + "\" customWidth=\"1\"/>";
        }
    }
    // The format does not allow a `<cols>` with nothing in it.
    if (!columns.empty()) {
        start += "<cols>" + columns + "</cols>";
    }
    start += "<sheetData>";
    errno = 0;
    // By its name in UTF-8, which the system's binding opens on every system.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(platform::OpenFile(path_, "wb"),
                                                        std::fclose);
    if (!out) {
        failure_ = "无法创建工作簿文件" + Because(errno);
        return false;
    }
    std::vector<Entry> entries;
    // Deflates a small part in one go and writes it. The entry is added to the list before put()
    // runs, and put() works on the one in the list, so the directory later sees its packed size
    // and offset.
    auto part = [&](const char* name, std::string_view xml) {
        Entry entry{name, Crc(xml), 0, xml.size(), 0};
        std::string packed;
        Deflate(streams_.get(), xml, packed, true);
        entries.push_back(entry);
        return put(out.get(), entries.back(), packed);
    };
    // The first part that fails stops the rest, and `ok` then keeps the later writes from being
    // tried.
    bool ok = part("[Content_Types].xml", kContentTypes) &&
              part("_rels/.rels", kPackageRelationships) && part("xl/workbook.xml", kWorkbook) &&
              part("xl/_rels/workbook.xml.rels", kWorkbookRelationships) &&
              part("xl/styles.xml", kStyles);
    if (ok) {
        // The sheet: its start, the spooled rows, its end, deflated as one stream.
        std::string head;
        std::string tail;
        // The start ends with a sync flush like each batch and the end with Z_FINISH, so head,
        // spool and tail read as one stream.
        Deflate(streams_.get(), start, head, false);
        Deflate(streams_.get(), kSheetEnd, tail, true);
        Entry sheet{"xl/worksheets/sheet1.xml", 0, 0, 0, 0};
        // The check sums are combined in the order the bytes stand in the sheet: start, rows, end.
        // Another order would give another sum.
        sheet.crc = Crc(start);
        sheet.crc = static_cast<std::uint32_t>(
            crc32_combine(sheet.crc, crc_, static_cast<z_off_t>(xmlSize_)));
        sheet.crc = static_cast<std::uint32_t>(
            crc32_combine(sheet.crc, Crc(kSheetEnd), static_cast<z_off_t>(kSheetEnd.size())));
        // All sizes are known by now, so the local header can go first and nothing has to be
        // patched afterwards.
        sheet.size = start.size() + xmlSize_ + kSheetEnd.size();
        sheet.packed = head.size() + spooled_ + tail.size();
        // Taken before the header is written, as the directory must point at the header and not at
        // the data.
        sheet.offset = static_cast<std::uint64_t>(::ftello(out.get()));
        const std::string header = Header(sheet, false);
        ok = std::fwrite(header.data(), 1, header.size(), out.get()) == header.size() &&
             std::fwrite(head.data(), 1, head.size(), out.get()) == head.size();
        std::rewind(spool_);
        std::vector<char> block(1 << 18);
        // Copies the spool in blocks of up to 256 KiB, so memory does not depend on its size. With
        // no rows, `spooled_` is 0 and the loop is skipped.
        for (std::uint64_t left = spooled_; ok && left > 0;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            if (std::fread(block.data(), 1, want, spool_) != want) {
                failure_ = "无法读回临时文件";
                // Returns at once, so that the message about the temporary file is not replaced by
                // the one for the workbook below; `out` closes itself.
                return false;
            }
            ok = std::fwrite(block.data(), 1, want, out.get()) == want;
            left -= want;
        }
        ok = ok && std::fwrite(tail.data(), 1, tail.size(), out.get()) == tail.size();
        entries.push_back(sheet);
    }
    // The central directory, and its end (ZIP64's too where it is large).
    const std::uint64_t directory = static_cast<std::uint64_t>(::ftello(out.get()));
    std::string central;
    for (const Entry& entry : entries) {
        central += Header(entry, true);
    }
    // The entries' offsets need no test of their own: each lies before the directory, so they can
    // be too large only if `directory` is.
    const bool large =
        directory >= 0xFFFFFFFF || std::any_of(entries.begin(), entries.end(), [](const Entry& e) {
            return e.size >= 0xFFFFFFFF || e.packed >= 0xFFFFFFFF;
        });
    if (large) {
        // The ZIP64 end record starts right after the directory's records. This must be worked out
        // before anything more is appended to `central`.
        const std::uint64_t end64 = directory + central.size();
        Put32(central, 0x06064b50);
        // The record's size without its first 12 bytes, the signature and this field: 56 - 12 =
        // 44.
        Put64(central, 44);
        Put16(central, 45);
        Put16(central, 45);
        Put32(central, 0);
        Put32(central, 0);
        Put64(central, entries.size());
        Put64(central, entries.size());
        Put64(central, end64 - directory);
        Put64(central, directory);
        // The locator, 20 bytes that tell a reader coming from the end of the file where the ZIP64
        // end record is.
        Put32(central, 0x07064b50);
        Put32(central, 0);
        Put64(central, end64);
        Put32(central, 1);
    }
    // Takes off the ZIP64 record and its locator, 56 + 20 = 76 bytes, which were appended to
    // `central` but are no part of the directory. Changing either above means changing this
    // number.
    const std::uint64_t centralSize = central.size() - (large ? 76 : 0);
    Put32(central, 0x06054b50);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, static_cast<std::uint32_t>(entries.size()));
    Put16(central, static_cast<std::uint32_t>(entries.size()));
    Put32(central, static_cast<std::uint32_t>(std::min<std::uint64_t>(centralSize, 0xFFFFFFFF)));
    // 0xFFFFFFFF sends the reader to the ZIP64 record for the real offset.
    Put32(central, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory));
    Put16(central, 0);
    ok = ok && std::fwrite(central.data(), 1, central.size(), out.get()) == central.size();
    // Brings out write errors still hidden in the buffer while `errno` can be read for them.
    ok = ok && std::fflush(out.get()) == 0;
    // Saved before fclose(), which may change `errno`.
    int error = ok ? 0 : errno;
    // release() hands the file over so that it is not closed a second time. It is closed even
    // after a failure, but a failed close replaces the error only if all went well before.
    if (std::fclose(out.release()) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        failure_ = error != 0 ? WriteFailureText(error) : std::string("工作簿写入出错");
        return false;
    }
    return true;
}

// Fills in the packed size and the offset, then writes header and data. Both must be set before
// Header() is called, and the offset read before the first byte goes out.
bool Xlsx::put(std::FILE* out, Entry& entry, std::string_view packed) {
    entry.packed = packed.size();
    entry.offset = static_cast<std::uint64_t>(::ftello(out));
    const std::string header = Header(entry, false);
    return std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
           std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
}

}  // namespace

// Gives back a sink even when the temporary file could not be made; the caller learns of it from
// the first write or from finish().
std::unique_ptr<OutputSink> XlsxSink(const std::string& path) {
    return std::make_unique<Xlsx>(path);
}

}  // namespace vantrel::plan
