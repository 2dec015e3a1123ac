// A flat OpenDocument spreadsheet (.fods) is the .ods document in one XML file: its styles come
// before its tables in the same file, it may be in UTF-16, a chart it embeds holds tables of its
// own, and a flat document of another kind is refused as such.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan/read/workbooks.h"
#include "plan/utf8.h"
#include "scratch_folder.h"

namespace vantrel::plan {
namespace {

// Builds a flat spreadsheet as text, stores it in a scratch folder and checks what OpenWorkbook
// makes of it. FlatSpreadsheet joins these namespaces with the cells and the header row, the
// fixture's write puts the bytes on disk, and each test opens the file from its path. The hidden
// table and the chart's table hold texts of their own, so a row taken from the wrong table shows
// in the comparison. Each prefix the markup uses has to be declared here, since the root element
// takes its declarations from this string alone.
const char* const kNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\"";

// The text goes into the markup as it stands, with no escaping, so callers must pass none that
// holds '<' or '&'.
std::string Cell(const std::string& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text +
           "</text:p></table:table-cell>";
}

std::string Header() {
    std::string row = "<table:table-row>";
    for (const char* name : {"length", "loss", "take_up", "elastic", "circumference", "beams"}) {
        row += Cell(name);
    }
    return row + "</table:table-row>";
}

// A flat spreadsheet: a percentage style among the common styles, a hidden table first, and a
// chart over the jobs' table whose own table holds rows.
std::string FlatSpreadsheet(const std::string& mimetype = "spreadsheet",
                            const std::string& encoding = "UTF-8") {
    // The encoding is only named in the declaration: the string returned is UTF-8 whatever it
    // says, and a caller naming another has to convert the bytes itself. The percentage is reached
    // in three steps, from the cell's style c1 to its parent pc to the data style P.
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<office:document " +
           kNamespaces + " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis." +
           "opendocument." + mimetype +
           "\"><office:styles><number:percentage-style style:name=\"P\"><number:number/>"
           "<number:text>%</number:text></number:percentage-style><style:style "
           "style:name=\"pc\" style:family=\"table-cell\" style:data-style-name=\"P\"/>"
           "</office:styles><office:automatic-styles><style:style style:name=\"hid\" "
           "style:family=\"table\"><style:table-properties table:display=\"false\"/>"
           "</style:style><style:style style:name=\"c1\" style:family=\"table-cell\" "
           "style:parent-style-name=\"pc\"/></office:automatic-styles><office:body>"
           "<office:spreadsheet><table:table table:name=\"隐藏\" table:style-name=\"hid\">"
           "<table:table-row>" +
           Cell("隐藏的") +
           "</table:table-row></table:table><table:table table:name=\"任务\"><table:shapes>"
           "<draw:frame><draw:object><office:document><office:body><office:chart>"
           "<chart:chart><table:table table:name=\"local-table\"><table:table-rows>"
           "<table:table-row>" +
           Cell("图表的") +
           "</table:table-row></table:table-rows></table:table></chart:chart></office:chart>"
           "</office:body></office:document></draw:object></draw:frame></table:shapes>" +
           Header() +
           "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1000\">"
           "<text:p>1000</text:p></table:table-cell><table:table-cell table:style-name=\"c1\" "
           "office:value-type=\"float\" office:value=\"0.03\"><text:p>3%</text:p>"
           "</table:table-cell></table:table-row></table:table></office:spreadsheet>"
           "</office:body></office:document>";
}

class FlatOds : public ::testing::Test {
protected:
    // Each call writes the same book.fods, so a second call replaces the first document.
    std::string write(const std::string& bytes) {
        const std::string path = dir.filePath("book.fods");
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    ScratchFolder dir;
};

TEST_F(FlatOds, its_tables_read_with_the_styles_before_them_in_either_encoding) {
    std::string utf16 = "\xFF\xFE";
    // The low byte of each unit goes first, to agree with the mark FF FE the string begins with.
    for (const char16_t c : Utf16(FlatSpreadsheet("spreadsheet", "UTF-16"))) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    for (const std::string& bytes : {FlatSpreadsheet(), utf16}) {
        const std::string path = write(bytes);
        // With no name given, the sheet read must be the second in the file, as the first is
        // hidden.
        const auto in = OpenWorkbook(path, {});
        std::vector<Row> rows;
        Row row;
        // Only the rows of the second reading are left to check, so they also show that rewind()
        // brings back the styles and the place of the sheet. The first rewind() comes before
        // anything is read and must do no harm.
        for (int reading = 0; reading < 2; ++reading) {
            in->rewind();
            rows.clear();
            while (in->next(row)) {
                // Cutting the row at its last value lets the size be checked below, whatever empty
                // cells the reader leaves at the end.
                row.resize(UsedWidth(row));
                rows.push_back(row);
            }
        }
        ASSERT_EQ(rows.size(), 2u) << "the chart's table is no part of the sheet";
        EXPECT_EQ(rows[0][0].text, "length");
        ASSERT_EQ(rows[1].size(), 2u);
        EXPECT_EQ(rows[1][0].text, "1000");
        EXPECT_EQ(rows[1][1].text, "3%");
        // The cell says it is a float of 0.03; its percent kind can come only from its style.
        EXPECT_EQ(rows[1][1].kind, CellKind::Percent);

        // The hidden table, by its name.
        const auto hidden = OpenWorkbook(path, "隐藏");
        ASSERT_TRUE(hidden->next(row));
        EXPECT_EQ(row[0].text, "隐藏的");
    }
}

TEST_F(FlatOds, a_flat_document_of_another_kind_is_refused_as_such) {
    // Its kind said past the bytes the file is told by.
    std::string text = FlatSpreadsheet("text");
    // The spaces go between two attributes of the root element, where XML allows them, so the
    // document stays well formed and only its mimetype moves 5000 bytes on.
    text.insert(text.find("office:version"), std::string(5000, ' '));
    try {
        // The body still holds a spreadsheet, so the mimetype alone must cause the refusal, and
        // opening must throw it before a row is asked for.
        OpenWorkbook(write(text), {});
        ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.message, "是 OpenDocument 的平面 XML 文件，但不是电子表格");
    }
}

}  // namespace
}  // namespace vantrel::plan
