/*
 * Reads the cells of a BIFF8 .xls workbook and hands them out row by row. CompoundFile loads the
 * file and follows its sector chains to get the Workbook stream, Biff cuts the stream into
 * records, and StringReader reads strings that cross record boundaries. Globals gathers what the
 * sheets depend on, such as shared strings and number formats. The XlsSource constructor then goes
 * to the chosen sheet's offset, decodes its cells into a map of rows and spreads merged values, so
 * that next only walks a finished map. Rows and columns count from 0.
 */
#include "plan/read/xls.h"

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plan/read/cell_values.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

[[noreturn]] void Damaged() {
    Unreadable(QStringLiteral("不是可以读取的 Excel 97–2003 工作簿"));
}

// Numbers in the file are little-endian. The pointer must have enough readable bytes behind it, as
// none of these three readers checks.
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const unsigned char* p) {
    // Each byte is widened before the shift, since 0x80 or more shifted by 24 as an int would run
    // into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
double F64(const unsigned char* p) {
    std::uint64_t bits = 0;
    // Starts from the highest byte, so the result does not depend on the byte order of the
    // machine.
    for (int i = 7; i >= 0; --i) {
        bits = bits << 8 | p[i];
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Loops stop at this value or above, which takes in 0xFFFFFFFF, the mark of an unused sector.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

// The streams of a compound file (OLE2), each read whole.
class CompoundFile {
public:
    // Reads the header, the allocation table and the directory in that order, since the directory
    // is itself a chain that can be followed only with the table. Once constructed, the object has
    // a root entry at entries_[0], on which stream relies.
    explicit CompoundFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Unreadable(file.errorString());
        }
        const QByteArray all = file.readAll();
        bytes_.assign(all.begin(), all.end());
        if (bytes_.size() < 512 ||
            std::memcmp(bytes_.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            Damaged();
        }
        const unsigned char* h = bytes_.data();
        const unsigned shift = U16(h + 0x1E);
        const unsigned miniShift = U16(h + 0x20);
        // Sectors are 512 or 4096 bytes and mini sectors 64; stream has the 64 written in as a
        // fixed number.
        if ((shift != 9 && shift != 12) || miniShift != 6) {
            Damaged();
        }
        sector_ = std::size_t{1} << shift;
        cutoff_ = U32(h + 0x38);
        // The sectors of the allocation table: 109 in the header, the rest in a chain.
        std::vector<std::uint32_t> fatSectors;
        for (int i = 0; i < 109; ++i) {
            fatSectors.push_back(U32(h + 0x4C + 4 * i));
        }
        std::uint32_t difat = U32(h + 0x44);
        // The count from the header bounds the loop, so a chain that leads back into itself still
        // ends.
        for (std::uint32_t n = U32(h + 0x48); n > 0 && difat < kEndOfChain; --n) {
            const unsigned char* s = sectorAt(difat);
            // The last number in such a sector is the link to the next one. A 512-byte sector thus
            // gives 127 table sectors and one link.
            for (std::size_t i = 0; i + 1 < sector_ / 4; ++i) {
                fatSectors.push_back(U32(s + 4 * i));
            }
            difat = U32(s + sector_ - 4);
        }
        const std::uint32_t fatCount = U32(h + 0x2C);
        // fatCount says how many of the collected numbers are in use. Without it the unused slots
        // of the header would be taken for sectors and refused by sectorAt.
        for (std::uint32_t i = 0; i < fatCount && i < fatSectors.size(); ++i) {
            const unsigned char* s = sectorAt(fatSectors[i]);
            for (std::size_t j = 0; j < sector_ / 4; ++j) {
                fat_.push_back(U32(s + 4 * j));
            }
        }
        const std::vector<unsigned char> directory = chain(U32(h + 0x30), fat_, sector_, 0);
        // An entry is 128 bytes: the name in the first 64, its length in bytes at 0x40, the type
        // at 0x42, the first sector at 0x74 and the size at 0x78.
        for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
            const unsigned char* e = directory.data() + at;
            const std::size_t nameBytes = std::min<std::size_t>(U16(e + 0x40), 64);
            std::u16string name;
            for (std::size_t i = 0; i + 2 <= nameBytes; i += 2) {
                // Drops the closing NUL, which the stored length counts, so that names compare
                // equal to plain literals.
                if (const char16_t c = U16(e + i)) {
                    name += c;
                }
            }
            entries_.push_back({name, e[0x42], U32(e + 0x74), U32(e + 0x78)});
        }
        // Type 5 is the root entry, whose start and size describe the mini stream.
        if (entries_.empty() || entries_[0].type != 5) {
            Damaged();
        }
    }

    bool has(std::u16string_view name) const { return find(name) != nullptr; }

    std::vector<unsigned char> stream(std::u16string_view name) const {
        const Entry* entry = find(name);
        if (entry == nullptr) {
            Damaged();
        }
        // With a cutoff of 4096, a stream of 4096 bytes lies in ordinary sectors and one of 4095
        // in the mini stream. The two use different tables, so a wrong choice would follow a wrong
        // chain.
        if (entry->size >= cutoff_) {
            return chain(entry->start, fat_, sector_, entry->size);
        }
        // Small streams live in the mini stream, itself a stream of the root entry.
        const std::vector<unsigned char> mini =
            chain(entries_[0].start, fat_, sector_, entries_[0].size);
        const std::vector<unsigned char> miniFatBytes =
            chain(U32(bytes_.data() + 0x3C), fat_, sector_, 0);
        std::vector<std::uint32_t> miniFat;
        for (std::size_t i = 0; i + 4 <= miniFatBytes.size(); i += 4) {
            miniFat.push_back(U32(miniFatBytes.data() + i));
        }
        std::vector<unsigned char> out;
        std::uint32_t s = entry->start;
        for (std::size_t guard = 0; s < kEndOfChain && out.size() < entry->size; ++guard) {
            // A chain cannot have more steps than its table has entries, so a higher count means a
            // loop. The mini sector must also lie wholly inside the mini stream: number 3 needs
            // 256 bytes of it.
            if (guard > miniFat.size() || (std::size_t{s} + 1) * 64 > mini.size()) {
                Damaged();
            }
            out.insert(out.end(), mini.begin() + s * 64, mini.begin() + (s + 1) * 64);
            // A number beyond the table counts as the end of the chain; the size test after the
            // loop then decides whether enough was read.
            s = s < miniFat.size() ? miniFat[s] : kEndOfChain;
        }
        if (out.size() < entry->size) {
            Damaged();
        }
        out.resize(entry->size);
        return out;
    }

private:
    struct Entry {
        std::u16string name;
        unsigned char type;
        std::uint32_t start;
        std::uint32_t size;
    };

    // Matches only entries of type 2, which are streams, so a storage of the same name is passed
    // over. The name must match exactly, case included.
    const Entry* find(std::u16string_view name) const {
        for (const Entry& entry : entries_) {
            if (entry.type == 2 && entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    }

    const unsigned char* sectorAt(std::uint32_t s) const {
        // The header takes the place of one sector, so sector 0 starts one sector into the file.
        // With 512-byte sectors, sector 2 starts at 1536. The number is widened first so that
        // neither the addition nor the product wraps at 32 bits.
        const std::size_t offset = (std::size_t{s} + 1) * sector_;
        if (s >= kEndOfChain || offset + sector_ > bytes_.size()) {
            Damaged();
        }
        return bytes_.data() + offset;
    }

    // The sectors of a chain, in order; `size` bytes of them, or all when 0.
    std::vector<unsigned char> chain(std::uint32_t s, const std::vector<std::uint32_t>& table,
                                     std::size_t sectorSize, std::size_t size) const {
        std::vector<unsigned char> out;
        for (std::size_t guard = 0; s < kEndOfChain; ++guard) {
            if (guard > table.size() || s >= table.size()) {
                Damaged();  // a loop, or a sector outside the table
            }
            const unsigned char* p = sectorAt(s);
            out.insert(out.end(), p, p + sectorSize);
            // Stops as soon as enough is read. For 5000 bytes in 512-byte sectors that is after
            // ten sectors, 5120 bytes, which are then cut to 5000.
            if (size != 0 && out.size() >= size) {
                break;
            }
            s = table[s];
        }
        if (size != 0) {
            // A chain that ends early is refused, not filled up with zeros.
            if (out.size() < size) {
                Damaged();
            }
            out.resize(size);
        }
        return out;
    }

    // The whole file. sectorAt hands out pointers into it, so it must not change once loaded.
    std::vector<unsigned char> bytes_;
    std::size_t sector_ = 512;
    std::uint32_t cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<Entry> entries_;
};

// The records of a BIFF8 stream, CONTINUE records joined to the one before for reading strings.
struct Record {
    std::uint16_t type = 0;
    std::size_t at = 0;  // of the data
    std::size_t size = 0;
};

class Biff {
public:
    explicit Biff(std::vector<unsigned char> stream) : data_(std::move(stream)) {}

    // The record at `offset`; false past the end.
    bool record(std::size_t offset, Record& r) const {
        // A record starts with four bytes, its type and the size of its data. Fewer than four
        // bytes left is an ordinary end, while data that would run past the stream is damage.
        if (offset + 4 > data_.size()) {
            return false;
        }
        r.type = U16(&data_[offset]);
        r.size = U16(&data_[offset + 2]);
        r.at = offset + 4;
        if (r.at + r.size > data_.size()) {
            Damaged();
        }
        return true;
    }
    // Not checked against the end: the record's size has to be tested before its data is read. An
    // empty last record gives a pointer just past the data.
    const unsigned char* at(std::size_t offset) const { return data_.data() + offset; }
    std::size_t size() const { return data_.size(); }

private:
    std::vector<unsigned char> data_;
};

// Reads strings that may run on into CONTINUE records: at each record boundary inside the
// characters a new option byte says whether they are one or two bytes wide.
class StringReader {
public:
    // Holds a reference to biff, which must outlive the reader.
    StringReader(const Biff& biff, const Record& first) : biff_(biff), record_(first) {
        at_ = first.at;
        end_ = first.at + first.size;
    }
    std::size_t left() const { return end_ - at_; }
    // Steps on only when the following record is a CONTINUE (0x003C). Otherwise the position stays
    // as it was, and the callers that still need data report damage.
    bool nextRecord() {
        Record next;
        if (!biff_.record(end_, next) || next.type != 0x003C) {
            return false;
        }
        record_ = next;
        at_ = next.at;
        end_ = next.at + next.size;
        return true;
    }
    unsigned char byte() {
        if (at_ >= end_ && !nextRecord()) {
            Damaged();
        }
        return *biff_.at(at_++);
    }
    std::uint16_t u16() {
        // Read in a statement of its own, because the order in which two byte() calls in one
        // expression run is not fixed.
        const unsigned lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | static_cast<std::uint32_t>(u16()) << 16;
    }
    void skip(std::size_t n) {
        // Goes record by record, so that the four bytes at the head of a CONTINUE record are not
        // counted as skipped data.
        while (n > 0) {
            if (at_ >= end_ && !nextRecord()) {
                Damaged();
            }
            const std::size_t step = std::min(n, end_ - at_);
            at_ += step;
            n -= step;
        }
    }
    // An XLUnicodeRichExtendedString (or, with `count16` false and no extras, a short one).
    QString string(bool count16 = true) {
        // The fields are read in the order they are stored, the run count and extra size only when
        // the flags announce them. The count is in UTF-16 units, not bytes.
        const std::size_t count = count16 ? u16() : byte();
        const unsigned char flags = byte();
        bool wide = (flags & 1) != 0;
        const std::size_t runs = (flags & 8) != 0 ? u16() : 0;
        const std::size_t extra = (flags & 4) != 0 ? u32() : 0;
        std::u16string text;
        text.reserve(count);
        while (text.size() < count) {
            // The option byte is there only when a boundary falls inside the characters. If the
            // text ends exactly with the record, the loop is already over and what follows is read
            // as plain data.
            if (at_ >= end_) {
                if (!nextRecord()) {
                    Damaged();
                }
                wide = (byte() & 1) != 0;  // a new option byte for the rest
            }
            if (wide) {
                // A two-byte character is not split between records, so a single byte left over
                // means damage.
                if (end_ - at_ < 2) {
                    Damaged();
                }
                text += static_cast<char16_t>(U16(biff_.at(at_)));
                at_ += 2;
            } else {
                // A one-byte character is the low half of a UTF-16 unit whose high half is zero,
                // so widening it is enough.
                text += static_cast<char16_t>(*biff_.at(at_));
                ++at_;
            }
        }
        // Formatting runs take four bytes each and follow the text, then the extra data: two runs
        // and 10 extra bytes make 18. Without this skip the next shared string would be read from
        // the wrong place.
        skip(runs * 4 + extra);
        return QString::fromStdU16String(text);
    }

private:
    const Biff& biff_;
    Record record_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// A number from an RK value: a 30-bit integer or the high bits of a double, maybe divided by 100.
double RkValue(std::uint32_t rk) {
    double value = 0;
    if ((rk & 2) != 0) {
        // The value is made signed before the shift, so that negative integers keep their sign.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) != 0 ? value / 100 : value;
}

QString ErrorText(unsigned char code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        // Takes in 0x2A, the code of #N/A itself, as well as codes not listed here.
        default:
            return QStringLiteral("#N/A");
    }
}

// The Workbook stream of an .xls file. Throws ReadError.
std::vector<unsigned char> WorkbookStream(const QString& path) {
    const CompoundFile file(path);
    // The other names are looked for only when there is no Workbook stream, so a file that has
    // both Workbook and Book is read as the newer format.
    if (!file.has(u"Workbook")) {
        Unreadable(
            file.has(u"Book") ? QStringLiteral("是 Excel 5.0/95 工作簿，太旧，请另存为 .xlsx")
            : file.has(u"EncryptedPackage") ? QStringLiteral("工作簿已加密")
                                            : QStringLiteral("是 OLE2 文件，但不是 Excel 工作簿"));
    }
    return file.stream(u"Workbook");
}

// What the workbook's globals say: its sheets, shared strings, formats and date system.
struct Globals {
    struct Sheet {
        QString name;
        std::size_t offset;
        bool hidden;
        bool worksheet;  // not a chart, macro sheet or module
    };

    // Walks the records from the start of the stream to the first end record. The stream stays in
    // biff because the sheet offsets are positions in it, and XlsSource reads on from there.
    explicit Globals(const QString& path) : biff(WorkbookStream(path)) {
        Record r;
        for (std::size_t offset = 0; biff.record(offset, r); offset = r.at + r.size) {
            const unsigned char* d = biff.at(r.at);
            // The first record must open a BIFF8 stream. Its size is tested before its data is
            // touched.
            if (offset == 0 && (r.type != 0x0809 || r.size < 4 || U16(d) != 0x0600)) {
                Unreadable(QStringLiteral("不是 Excel 97–2003（BIFF8）工作簿"));
            }
            // The contents of the records after this one are encrypted, so reading stops before
            // they are taken for sheets or strings.
            if (r.type == 0x002F) {
                Unreadable(QStringLiteral("工作簿已加密"));
            } else if (r.type == 0x0085 && r.size >= 8) {
                StringReader name(biff, r);
                name.skip(6);
                // The offset, the hidden state and the sheet type fill the six bytes before the
                // name, whose length is a single byte, hence the false.
                sheets.push_back({name.string(false), U32(d), d[4] != 0, d[5] == 0});
            } else if (r.type == 0x0022 && r.size >= 2) {
                date1904 = U16(d) == 1;
            } else if (r.type == 0x041E && r.size >= 2) {
                StringReader code(biff, r);
                const int id = code.u16();
                formats[id] = Utf8(code.string());
            } else if (r.type == 0x00E0 && r.size >= 4) {
                // Cells name their format by position in this list, so each of these records must
                // add one item, in file order. The number at 2 is the id of the number format.
                xfFormats.push_back(U16(d + 2));
            } else if (r.type == 0x00FC && r.size >= 8) {
                StringReader sst(biff, r);
                sst.skip(4);
                const std::uint32_t unique = sst.u32();
                // The count comes from the file, so the memory set aside for it is capped at
                // 1048576 strings. A larger true count still works, and one larger than the data
                // ends in Damaged.
                strings.reserve(std::min<std::uint32_t>(unique, 1 << 20));
                for (std::uint32_t i = 0; i < unique; ++i) {
                    strings.push_back(sst.string());
                }
            } else if (r.type == 0x000A) {
                break;  // the end of the workbook's globals
            }
        }
    }

    Biff biff;
    std::vector<Sheet> sheets;
    std::vector<QString> strings;
    std::map<int, std::string> formats;
    std::vector<int> xfFormats;
    bool date1904 = false;
};

class XlsSource : public RowSource {
public:
    // Does all the reading. The globals live only as long as the constructor, and chosen points
    // into them; afterwards just the finished rows remain.
    XlsSource(const QString& path, const QString& sheetName) {
        const Globals globals(path);
        const Biff& biff = globals.biff;
        const auto& strings = globals.strings;
        const auto& formats = globals.formats;
        const bool date1904 = globals.date1904;
        using Sheet = Globals::Sheet;
        const std::vector<Sheet>& sheets = globals.sheets;
        Record r;
        const Sheet* chosen = nullptr;
        for (const Sheet& sheet : sheets) {
            // Without a name the first visible worksheet is taken, by the same test as in
            // XlsWorksheets. With a name the first exact match is taken, even if it is hidden or a
            // chart; a chart is refused below with a message of its own.
            if (sheetName.isEmpty() ? sheet.worksheet && !sheet.hidden : sheet.name == sheetName) {
                chosen = &sheet;
                break;
            }
        }
        if (chosen == nullptr) {
            Unreadable(sheetName.isEmpty() ? QStringLiteral("工作簿中没有可见的工作表")
                                           : QStringLiteral("没有名为“%1”的工作表").arg(sheetName));
        }
        if (!chosen->worksheet) {
            Unreadable(
                QStringLiteral("“%1”是图表或宏表，不是工作表，没有可以读取的行").arg(chosen->name));
        }
        // Worked out once for each cell format rather than for each cell. By now all globals are
        // read, so it does not matter whether a format code came before or after its use. An id
        // without a code of its own is passed with an empty one.
        std::vector<CellKind> kinds;
        for (const int id : globals.xfFormats) {
            const auto code = formats.find(id);
            kinds.push_back(KindOfNumberFormat(id, code != formats.end() ? code->second : ""));
        }
        auto number = [&](int row, int column, int xf, double value) {
            FoundCell found;
            found.value = FoundCell::Value::Number;
            found.number = value;
            // A format index outside the list makes the value a plain number instead of failing.
            found.shown = xf >= 0 && static_cast<std::size_t>(xf) < kinds.size()
                              ? kinds[static_cast<std::size_t>(xf)]
                              : CellKind::Number;
            found.date1904 = date1904;
            put(row, column, DecideCell(std::move(found)));
        };
        auto text = [&](int row, int column, const QString& value) {
            FoundCell found;
            found.value = FoundCell::Value::Text;
            found.text = Utf8(value);
            if (Cell cell = DecideCell(std::move(found)); !cell.text.empty()) {
                put(row, column, std::move(cell));  // an empty text is no value
            }
        };
        struct Merge {
            int first;
            int last;
            std::size_t column;
        };
        std::vector<Merge> merges;
        int formulaRow = -1;  // a formula whose string result follows in a STRING record
        int formulaColumn = -1;
        for (std::size_t offset = chosen->offset; biff.record(offset, r); offset = r.at + r.size) {
            const unsigned char* d = biff.at(r.at);
            if (r.type == 0x000A) {
                break;
            }
            // Stands before the size test because a STRING record can be shorter than six bytes:
            // one narrow character takes four. It is read only while a formula waits for its text.
            if (r.type == 0x0207 && formulaRow >= 0) {
                StringReader s(biff, r);
                text(formulaRow, formulaColumn, s.string());
                formulaRow = -1;
            }
            if (r.size < 6) {
                continue;
            }
            // Cell records begin with row, column and format index. For the other types these
            // bytes mean something else, and the three values go unused.
            const int row = U16(d);
            const int column = U16(d + 2);
            const int xf = U16(d + 4);
            switch (r.type) {
                case 0x00FD:  // a shared string
                    if (r.size >= 10) {
                        const std::uint32_t index = U32(d + 6);
                        // A bad index is refused with the row number as the user sees it, counted
                        // from 1, since skipping the cell would lose a value unnoticed.
                        if (index >= strings.size()) {
                            Unreadable(QStringLiteral("第 %1 行的单元格引用了不存在的共享字符串 %2")
                                           .arg(row + 1)
                                           .arg(index));
                        }
                        text(row, column, strings[index]);
                    }
                    break;
                case 0x0204: {  // a string of its own
                    StringReader s(biff, r);
                    s.skip(6);
                    text(row, column, s.string());
                    break;
                }
                case 0x0203:
                    if (r.size >= 14) {
                        number(row, column, xf, F64(d + 6));
                    }
                    break;
                case 0x027E:
                    if (r.size >= 10) {
                        number(row, column, xf, RkValue(U32(d + 6)));
                    }
                    break;
                case 0x00BD:  // several RK numbers in a row
                    // After row and first column come six bytes for each cell, its format and RK
                    // value, and the last column closes the record. With a size of 18, i takes 4
                    // and 10, and two cells are read. The size is at least 6 here, so the
                    // subtraction cannot wrap.
                    for (std::size_t i = 4, c = column; i + 6 <= r.size - 2; i += 6, ++c) {
                        number(row, static_cast<int>(c), U16(d + i), RkValue(U32(d + i + 2)));
                    }
                    break;
                case 0x0205: {  // a logical or error value
                    if (r.size < 8) {
                        break;
                    }
                    FoundCell found;
                    // Byte 7 tells a logical value (0) from an error; byte 6 holds the value or
                    // the error code.
                    if (d[7] == 0) {
                        found.value = FoundCell::Value::Boolean;
                        found.number = d[6] != 0 ? 1 : 0;
                    } else {
                        found.value = FoundCell::Value::Error;
                        found.text = Utf8(ErrorText(d[6]));
                    }
                    put(row, column, DecideCell(std::move(found)));
                    break;
                }
                case 0x0006: {  // a formula, with the value it had when saved
                    if (r.size < 20) {
                        break;
                    }
                    // A result that is not a number has 0xFFFF in its top two bytes. As a double
                    // that would be a NaN, so it cannot be confused with a numeric result.
                    if (U16(d + 12) != 0xFFFF) {
                        number(row, column, xf, F64(d + 6));
                    } else if (d[6] == 0) {
                        // The text itself is not in this record, so the cell's place is kept until
                        // the STRING record comes.
                        formulaRow = row;
                        formulaColumn = column;
                    } else if (d[6] == 1 || d[6] == 2) {
                        FoundCell found;
                        found.formula = true;
                        found.value =
                            d[6] == 1 ? FoundCell::Value::Boolean : FoundCell::Value::Error;
                        found.number = d[8] != 0 ? 1 : 0;
                        found.text = d[6] == 2 ? Utf8(ErrorText(d[8])) : std::string();
                        put(row, column, DecideCell(std::move(found)));
                    }
                    break;
                }
                default:
                    break;
            }
            if (r.type == 0x00E5 && r.size >= 2) {  // MERGEDCELLS
                // Both the stored count and the record's size limit the loop, so a count that is
                // too high reads nothing beyond the record.
                for (std::size_t i = 0, n = U16(d); i < n && 2 + 8 * (i + 1) <= r.size; ++i) {
                    const unsigned char* m = d + 2 + 8 * i;
                    // The last column, at m + 6, is not kept: a merged value is repeated downwards
                    // but not across.
                    merges.push_back({U16(m), U16(m + 2), U16(m + 4)});
                }
            }
        }
        // A value merged down more rows shows in each row it spans.
        for (const Merge& merge : merges) {
            const auto top = rows_.find(merge.first);
            if (top == rows_.end() || merge.column >= top->second.size() ||
                top->second[merge.column].text.empty()) {
                continue;
            }
            const Cell cell = top->second[merge.column];
            for (int row = merge.first + 1; row <= merge.last; ++row) {
                Row& cells = rows_[row];
                // A cell that has text of its own keeps it.
                if (cells.size() <= merge.column || cells[merge.column].text.empty()) {
                    put(row, static_cast<int>(merge.column), cell);
                }
            }
        }
        // The map is sorted by row, so the last pass leaves one more than the highest row. A sheet
        // without cells keeps 0, and next ends at once.
        for (auto& [row, cells] : rows_) {
            last_ = row + 1;
        }
    }

    bool next(Row& row) override {
        if (at_ >= last_) {
            return false;
        }
        // A row without cells is handed out empty rather than left out, so that line stays in step
        // with the row numbers of the sheet.
        const auto found = rows_.find(at_);
        if (found != rows_.end()) {
            row = found->second;
        } else {
            row.clear();
        }
        ++at_;
        return true;
    }
    // As at_ has already moved on, this is the number, counted from 1, of the row last handed out,
    // or 0 before the first.
    qint64 line() const override { return at_; }
    void rewind() override { at_ = 0; }

private:
    void put(int row, int column, Cell cell) {
        // Makes the row if it is new and widens it with empty cells up to the column. A later
        // value for the same cell replaces the earlier one.
        Row& cells = rows_[row];
        if (static_cast<std::size_t>(column) >= cells.size()) {
            cells.resize(static_cast<std::size_t>(column) + 1);
        }
        cells[static_cast<std::size_t>(column)] = std::move(cell);
    }

    // Holds only rows that have something in them; next fills the gaps.
    std::map<int, Row> rows_;
    int at_ = 0;
    int last_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenXls(const QString& path, const QString& sheet) {
    return std::make_unique<XlsSource>(path, sheet);
}

QStringList XlsWorksheets(const QString& path) {
    QStringList names;
    // Reads all the globals just for the names. The temporary lives through the loop because the
    // range is a direct member of it; a function returning a reference to the list would not give
    // that in older C++ standards.
    for (const Globals::Sheet& sheet : Globals(path).sheets) {
        if (sheet.worksheet && !sheet.hidden) {
            names << sheet.name;
        }
    }
    return names;
}

}  // namespace vantrel::plan
