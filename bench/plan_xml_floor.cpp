// The floor for reading a workbook: its sheet parts inflated by zlib and scanned by an XML
// reader, the numbers summed, nothing else. plan_workbooks.py times vantrel-plan against it.
//   plan_xml_floor expat|stream BOOK.xlsx|BOOK.ods
// expat: libexpat, the standard streaming reader; stream: the reader vantrel-plan reads with.
// Prints the count and the sum of the numbers, so that no reader can skip the work.
#include <expat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plan/read/xml_stream.h"
#include "plan/read/zip.h"

namespace {

using vantrel::plan::ZipArchive;
using vantrel::plan::ZipPart;

// Picks the parts to scan out of the archive by name and runs each through one of two scanners:
// expat is pushed blocks and answers through callbacks, while the stream reader pulls blocks
// itself. Both add to one Sum kept across all the parts, so the printed count and total let the
// two modes be compared on the same book. Text that from_chars cannot read as a number adds to
// neither.
struct Sum {
    double total = 0;
    long long count = 0;
    void add(std::string_view text) {
        double value = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) {
            total += value;
            ++count;
        }
    }
};

// The parser is created without namespace handling, so names arrive with their prefix:
// "table:table-cell" gives "table-cell", and "v" comes back whole. The view points into the
// caller's string and must not outlive it.
std::string_view Local(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// .xlsx: the text of <v> in cells of no type or of type n; .ods: office:value attributes.
struct ExpatScan {
    Sum sum;
    bool number = false;  // in a number cell
    bool inValue = false;
    // Gathers the text of one <v>, since expat may deliver it in several calls; it is converted
    // only at the end tag.
    std::string value;

    static void Start(void* data, const char* name, const char** attributes) {
        auto& self = *static_cast<ExpatScan*>(data);
        const std::string_view local = Local(name);
        if (local == "c") {
            self.number = true;
            // Names and values alternate in one array ended by a null, hence the step of two. A
            // cell with t="s" holds an index into the shared strings, not a number, so its <v>
            // must stay out of the sum.
            for (const char** a = attributes; *a != nullptr; a += 2) {
                if (std::strcmp(a[0], "t") == 0 && std::strcmp(a[1], "n") != 0) {
                    self.number = false;
                }
            }
        } else if (local == "v") {
            self.inValue = self.number;
            self.value.clear();
        } else if (local == "table-cell") {
            for (const char** a = attributes; *a != nullptr; a += 2) {
                if (std::strcmp(a[0], "office:value") == 0) {
                    self.sum.add(a[1]);
                }
            }
        }
    }
    static void End(void* data, const char* name) {
        auto& self = *static_cast<ExpatScan*>(data);
        if (self.inValue && Local(name) == "v") {
            self.sum.add(self.value);
            self.inValue = false;
        }
    }
    static void Text(void* data, const char* text, int size) {
        auto& self = *static_cast<ExpatScan*>(data);
        if (self.inValue) {
            // The text has no terminating null, so the size has to go with it.
            self.value.append(text, static_cast<std::size_t>(size));
        }
    }
};

bool ScanExpat(ZipPart& part, Sum& sum) {
    ExpatScan scan;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &scan);
    XML_SetElementHandler(parser, ExpatScan::Start, ExpatScan::End);
    XML_SetCharacterDataHandler(parser, ExpatScan::Text);
    std::string block;
    bool ok = true;
    // The block from the call that returns false is still parsed, with the final flag set; without
    // that flag expat would not report a document that breaks off early.
    for (bool more = true; more && ok;) {
        more = part.next(block);
        ok =
            XML_Parse(parser, block.data(), static_cast<int>(block.size()), !more) == XML_STATUS_OK;
    }
    if (!ok) {
        // The error code lives in the parser, so it is read before the parser is freed.
        std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
    }
    XML_ParserFree(parser);
    sum.total += scan.sum.total;
    sum.count += scan.sum.count;
    return ok;
}

bool ScanStream(ZipPart& part, Sum& sum) {
    using vantrel::plan::XmlStream;
    // The reader fetches its blocks through this reference, so the part has to outlive it.
    XmlStream xml([&part](std::string& block) { return part.next(block); });
    bool number = false;
    while (xml.next()) {
        if (xml.isStart()) {
            const std::string_view local = xml.name();
            if (local == "c") {
                const std::string_view t = xml.attribute("t");
                // Holds until the next <c>: a missing t or t="n" gives true, t="s" gives false.
                number = t.empty() || t == "n";
            } else if (local == "v" && number && xml.next() && xml.isCharacters()) {
                // The condition has already moved the reader one event past <v>, and only in a
                // number cell. If that event is not text, as with an empty <v/>, nothing is added.
                sum.add(xml.text());
            } else if (local == "table-cell") {
                if (const auto value = xml.find("value")) {
                    sum.add(xml.value(*value));
                }
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || (std::strcmp(argv[1], "expat") != 0 && std::strcmp(argv[1], "stream") != 0)) {
        std::fputs("usage: plan_xml_floor expat|stream BOOK.xlsx|BOOK.ods\n", stderr);
        return 2;
    }
    const bool expat = std::strcmp(argv[1], "expat") == 0;
    try {
        const ZipArchive archive(argv[2]);
        Sum sum;
        for (const ZipArchive::Entry& entry : archive.entries()) {
            const std::string_view name = entry.name;
            // The shared strings have no cells and add nothing to the sum, but inflating and
            // scanning them is part of the work being timed.
            if (name.starts_with("xl/worksheets/") || name == "xl/sharedStrings.xml" ||
                name == "content.xml") {
                ZipPart part(archive, entry);
                if (!(expat ? ScanExpat(part, sum) : ScanStream(part, sum))) {
                    return 1;
                }
            }
        }
        // 17 significant digits identify a double exactly, so even a last-bit difference between
        // the two modes' sums shows.
        std::printf("%lld numbers, sum %.17g\n", sum.count, sum.total);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plan_xml_floor: %s\n", e.what());
        return 1;
    } catch (const vantrel::plan::XmlError& e) {
        std::fprintf(stderr, "plan_xml_floor: not well-formed: %s\n", e.detail.c_str());
        return 1;
    }
    return 0;
}
