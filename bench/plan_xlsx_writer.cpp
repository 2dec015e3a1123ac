// Where writing an .xlsx workbook spends its time: vantrel-plan's sink (its own writer, here
// given the rows one by one on one thread, as it is for short sheets) against libxlsxwriter in
// constant_memory mode (strings inline, the sheet spooled to a file) and in its other mode (a
// shared string table, the sheet in memory), the library with every text a number, the rows'
// XML alone, and that XML deflated as the library's zip does. Best of three interleaved
// rounds; prints the table and the ratios, with peak memory growth of each run.
//   plan_xlsx_writer [ROWS] [DIR]      (default 200000, $TMPDIR or /tmp)
#include <sys/resource.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plan/write/sinks.h"

namespace {

using vantrel::plan::Cell;
using vantrel::plan::CellKind;
using vantrel::plan::Row;

// The rows plan_peers.py's order book gives once worked out: order, customer, six inputs,
// a note, three results and the notes column.
Row MakeRow(int i) {
    static const char* const kLoss[] = {"5", "3", "0"};
    static const char* const kTakeUp[] = {"1", "1.2", "1.05"};
    Row row;
    auto number = [&row](double value, std::string text) {
        row.push_back(Cell{std::move(text), value, CellKind::Number});
    };
    char order[16];
    std::snprintf(order, sizeof order, "A-%07d", i);
    row.push_back(Cell{order, std::nullopt, CellKind::Text});
    row.push_back(Cell{"华联织带", std::nullopt, CellKind::Text});
    const double length = 100 + i * 0.25;
    number(length, std::to_string(length));
    number(std::atof(kLoss[i % 3]), kLoss[i % 3]);
    number(std::atof(kTakeUp[i % 7 % 3]), kTakeUp[i % 7 % 3]);
    number(i % 11 % 2 == 0 ? 1 : 1.5, i % 11 % 2 == 0 ? "1" : "1.5");
    number(0.5, "0.5");
    number(4, "4");
    row.push_back(Cell{i % 10 == 0 ? "样例, 加急" : "", std::nullopt, CellKind::Text});
    number(length * 1.05, std::to_string(length * 1.05));
    number(4, "4");
    number(i * 0.5 + 3, std::to_string(i * 0.5 + 3));
    row.push_back(Cell{"", std::nullopt, CellKind::Text});
    return row;
}

long PeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// libxlsxwriter straight, as the sink calls it; `textsAsNumbers` writes every cell that has a
// number as one and every text that is not empty as a number 0, to show what strings cost.
void Library(const std::vector<Row>& rows, const std::string& path, bool constantMemory,
             bool textsAsNumbers) {
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (lxw_row_t r = 0; r < rows.size(); ++r) {
        for (lxw_col_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            if (cell.number) {
                worksheet_write_number(sheet, r, c, *cell.number, nullptr);
            } else if (textsAsNumbers && !cell.text.empty()) {
                worksheet_write_number(sheet, r, c, 0, nullptr);
            } else if (!cell.text.empty()) {
                worksheet_write_string(sheet, r, c, cell.text.c_str(), nullptr);
            }
        }
    }
    workbook_close(book);
}

// The sheet's XML as the library writes it in constant_memory mode, made by hand: the cost of
// the bytes themselves.
std::string SheetXml(const std::vector<Row>& rows) {
    std::string xml;
    char cell[64];
    for (std::size_t r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& value = rows[r][c];
            const char column = static_cast<char>('A' + c);
            if (value.number) {
                std::snprintf(cell, sizeof cell, "<c r=\"%c%zu\"><v>%.16G</v></c>", column, r + 1,
                              *value.number);
                xml += cell;
            } else if (!value.text.empty()) {
                std::snprintf(cell, sizeof cell, "<c r=\"%c%zu\" t=\"inlineStr\"><is><t>", column,
                              r + 1);
                xml += cell;
                xml += value.text;
                xml += "</t></is></c>";
            }
        }
        xml += "</row>";
    }
    return xml;
}

std::size_t Deflated(const std::string& xml, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(1 << 20);
    std::size_t total = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = deflate(&z, Z_FINISH);
        total += out.size() - z.avail_out;
    }
    deflateEnd(&z);
    return total;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = argc > 2 ? argv[2] : tmp != nullptr ? tmp : "/tmp";
    const std::string path = dir + "/plan_xlsx_writer.xlsx";
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(MakeRow(i));
    }
    std::string xml;
    struct Way {
        const char* name;
        std::function<void()> run;
        double best = std::numeric_limits<double>::infinity();
        long grewKiB = 0;
    };
    std::vector<Way> ways = {
        {"vantrel-plan's sink, on one thread",
         [&] {
             auto sink = vantrel::plan::XlsxSink(path);
             for (const Row& row : rows) {
                 sink->write(row);
             }
             sink->finish();
         }},
        {"libxlsxwriter, constant_memory", [&] { Library(rows, path, true, false); }},
        {"libxlsxwriter, constant_memory, texts as numbers",
         [&] { Library(rows, path, true, true); }},
        {"libxlsxwriter, shared strings, sheet in memory",
         [&] { Library(rows, path, false, false); }},
        {"the sheet's XML made by hand (snprintf)", [&] { xml = SheetXml(rows); }},
        {"that XML deflated, zlib level 6 (the library's)", [&] { Deflated(xml, 6); }},
        {"that XML deflated, zlib level 1", [&] { Deflated(xml, 1); }},
    };
    for (int round = 0; round < 3; ++round) {
        for (Way& way : ways) {
            const long before = PeakKiB();
            const auto start = std::chrono::steady_clock::now();
            way.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            way.best = std::min(way.best, took.count());
            way.grewKiB = std::max(way.grewKiB, PeakKiB() - before);
        }
    }
    std::remove(path.c_str());
    std::printf("%d rows of 13 columns to .xlsx, best of 3 interleaved rounds (%.1f MB of XML)\n",
                count, static_cast<double>(xml.size()) / 1e6);
    for (const Way& way : ways) {
        std::printf("  %-56s %7.2f s  peak grew %7.1f MiB\n", way.name, way.best,
                    static_cast<double>(way.grewKiB) / 1024);
    }
    const double sink = ways[0].best;
    std::printf("  sink on one thread / libxlsxwriter constant_memory  %6.2f x\n",
                sink / ways[1].best);
    std::printf("  strings' share (constant_memory - as numbers) %6.2f s\n",
                ways[1].best - ways[2].best);
    std::printf("  deflating's share of libxlsxwriter (level 6)  %6.0f %%\n",
                100 * ways[5].best / ways[1].best);
    std::printf("  sink on one thread / (XML by hand + deflate level 6)  %6.2f x\n",
                sink / (ways[4].best + ways[5].best));
    return 0;
}
