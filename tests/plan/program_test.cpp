// vantrel-plan run as a planner runs it, on the sample sheet and on files other programs made:
// workbooks converted by LibreOffice, a GB18030 file, malformed and unwritable cases.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <csignal>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "agreement_corpus.h"
#include "csv_records.h"
#include "plan/read/sources.h"
#include "plan/read/workbooks.h"
#include "plan/write/sinks.h"

namespace vantrel::plan {
namespace {

struct Ran {
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

QProcessEnvironment PlanEnvironment(const QStringList& settings = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const QString& setting : settings) {
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    return env;
}

// `settings` ("NAME=value") added to the environment.
Ran Plan(const QStringList& arguments, const QByteArray& input = {},
         const QStringList& settings = {}) {
    if (!arguments.isEmpty()) {
        KeepForAgreement(arguments.front().toStdString());
    }
    QProcess program;
    program.setProcessEnvironment(PlanEnvironment(settings));
    program.start(QStringLiteral(VANTREL_PLAN), arguments);
    program.write(input);
    program.closeWriteChannel();
    program.waitForFinished(120'000);
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput(), QString::fromUtf8(program.readAllStandardError())};
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The records of a whole CSV document as Qt's lists, for the checks below.
std::vector<QStringList> ReadRecords(const QByteArray& bytes) {
    std::vector<QStringList> records;
    for (const std::vector<std::string>& fields : plan::ReadRecords(bytes.toStdString())) {
        QStringList record;
        for (const std::string& field : fields) {
            record << QString::fromStdString(field);
        }
        records.push_back(record);
    }
    return records;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString kExample = QStringLiteral(VANTREL_PLAN_EXAMPLE);

class Program : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(Program, sample_sheet_gives_the_windows_figures_and_exit_status_1_for_its_bad_row) {
    const Ran ran = Plan({kExample, "-o", path("out.csv")});
    EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
    EXPECT_TRUE(ran.errors.contains(kExample + QStringLiteral(" 第 7 行：缩率：“1x”不是数字")))
        << ran.errors.toStdString();
    const QByteArray out = Contents(path("out.csv"));
    EXPECT_TRUE(out.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark";
    const auto records = ReadRecords(out);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[2].mid(9, 3), (QStringList{"464", "4", "927"}));
    EXPECT_EQ(records[2][1], "东方, 织造") << "passed through";
    EXPECT_EQ(records[2][8], "双\"色\"");
    EXPECT_EQ(records[4].mid(9, 3), (QStringList{"无结果", "0", "无结果"}));
    // Standard input and output give the same.
    EXPECT_EQ(Plan({"-"}, Contents(kExample)).output, out);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"})
        << "no temporary file left";
}

TEST_F(Program, usage_errors_exit_2_and_touch_nothing) {
    Write(path("in.csv"), Contents(kExample));
    const QList<QStringList> rows{
        {},
        {"--bogus", path("in.csv")},
        {path("in.csv"), "-o", path("out.txt")},
        {path("in.csv"), "-o"},
        {path("in.csv"), "--encoding", "no-such-code"},
        {path("in.csv"), "-o", path("in.csv")},
        {path("in.csv"), "--cards", path("in.csv")},
        {path("in.csv"), path("second.csv")},
    };
    for (const QStringList& arguments : rows) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Ran ran = Plan(arguments);
        EXPECT_EQ(ran.exitCode, 2);
        EXPECT_TRUE(ran.errors.startsWith(u"vantrel-plan：")) << ran.errors.toStdString();
    }
    EXPECT_EQ(Contents(path("in.csv")), Contents(kExample));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"in.csv"});
    EXPECT_EQ(Plan({"--version"}).output, "vantrel-plan " VANTREL_VERSION "\n");
    EXPECT_EQ(Plan({"--help"}).exitCode, 0);
}

TEST_F(Program, gb18030_sheet_reads_as_its_utf8_twin) {
    const QByteArray utf8 = Contents(kExample);
    Write(path("gb.csv"), QStringEncoder("GB18030").encode(QString::fromUtf8(utf8)));
    const Ran gb = Plan({path("gb.csv")});
    EXPECT_EQ(gb.exitCode, 1);
    EXPECT_EQ(gb.output, Plan({kExample}).output);
    // Written back in GB18030 when asked, without a byte-order mark.
    const Ran back = Plan({path("gb.csv"), "--encoding", "GB18030"});
    EXPECT_FALSE(back.output.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QStringDecoder("GB18030")
                    .decode(back.output)
                    .
                    operator QString()
                    .contains(u"所需纱线长度（米/个）"));
}

TEST_F(Program, a_web_page_saved_as_xls_reads_as_the_sheet_it_shows) {
    // As a web ERP exports it: GBK said by its meta, a title row, th cells, a customer merged
    // down two rows, a note on two lines, the last cells left unclosed.
    const QString page = QStringLiteral(
        "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n"
        "<style>td { mso-number-format:\\@; }</style></head><body>\n<table border=1>\n"
        "<tr><td colspan=9 align=center>生产计划&nbsp;2026-05-01</td></tr>\n"
        "<tr><th>订单号</th><th>客户</th><th>目标织带长度（米）</th><th>正常损耗（%）</th>"
        "<th>缩率</th><th>松紧带开度</th><th>整经机压轮周长（米）</th><th>设定盘头数</th>"
        "<th>备注</th></tr>\n"
        "<tr><td>A-1001</td><td rowspan=2>华联&amp;东方</td><td x:num>100</td><td>5</td>"
        "<td>1</td><td>1</td><td>1</td><td>1</td><td>加急<br>双色</td></tr>\n"
        "<tr><td>A-1002<td>1000<td>3<td>1.2<td>1.5<td>0.5<td>4<td>&nbsp;\n"
        "</table></body></html>\n");
    Write(path("export.xls"), QStringEncoder("GB18030").encode(page));
    const Ran ran = Plan({path("export.xls"), "-o", path("out.csv")});
    EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
    const auto records = ReadRecords(Contents(path("out.csv")));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0][0], "生产计划 2026-05-01");
    EXPECT_EQ(records[2].mid(0, 2), (QStringList{"A-1001", "华联&东方"}));
    EXPECT_EQ(records[2][8], "加急\n双色");
    EXPECT_EQ(records[2].mid(9, 3), (QStringList{"105", "1", "105"}));
    EXPECT_EQ(records[3].mid(0, 2), (QStringList{"A-1002", "华联&东方"})) << "merged down";
    EXPECT_EQ(records[3].mid(9, 3), (QStringList{"464", "4", "927"}));
}

TEST_F(Program, unreadable_or_unwritable_files_leave_nothing_half_written) {
    Write(path("bad.csv"), "订单号,缩率\r\nA-1,1\r\nA-2,\"1.5\r\nA-3,2\r\n");
    Write(path("kept.csv"), "old contents");
    const Ran malformed = Plan({path("bad.csv"), "-o", path("kept.csv")});
    EXPECT_EQ(malformed.exitCode, 65);
    EXPECT_TRUE(malformed.errors.contains(path("bad.csv") + QStringLiteral(" 第 3 行")))
        << malformed.errors.toStdString();
    EXPECT_EQ(Contents(path("kept.csv")), "old contents") << "an existing file is never touched";

    const Ran missing = Plan({path("nothing-here.csv")});
    EXPECT_EQ(missing.exitCode, 65);
    EXPECT_TRUE(missing.errors.contains(path("nothing-here.csv")));
    Write(path("broken.xlsx"), "not a workbook");
    EXPECT_EQ(Plan({path("broken.xlsx")}).exitCode, 65);

    const Ran unwritable = Plan({kExample, "-o", path("no-folder/out.xlsx")});
    EXPECT_EQ(unwritable.exitCode, 73);
    EXPECT_TRUE(unwritable.errors.contains(path("no-folder/out.xlsx")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"bad.csv", "broken.xlsx", "kept.csv"}));
}

// LibreOffice in headless mode, with a profile of its own; empty when it is not installed.
class Office : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty()) {
            if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
                FAIL() << "the test command installs LibreOffice, but soffice is not there";
            }
            GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
        }
    }
    // Converts `from` (CSV, unless `workbook`) into `format` (an extension, with LibreOffice's
    // filter options) in `to`.
    bool convert(const QString& from, const QString& format, const QString& to,
                 bool workbook = false) {
        QProcess soffice;
        QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + path("profile"),
                              "--headless", "--norestore"};
        if (!workbook) {
            arguments << "--infilter=CSV:44,34,76,1";
        }
        soffice.start(office, arguments << "--convert-to" << format << "--outdir" << to << from);
        return soffice.waitForFinished(180'000) && soffice.exitCode() == 0;
    }
    QString office;
};

TEST_F(Office, workbooks_made_by_libreoffice_read_and_the_xlsx_written_opens_in_it) {
    const QByteArray expected = Plan({kExample}).output;
    QDir(dir.path()).mkpath("made");
    ASSERT_TRUE(convert(kExample, "xlsx", path("made")));
    ASSERT_TRUE(convert(kExample, "ods", path("made")));
    for (const char* made : {"made/jobs.xlsx", "made/jobs.ods"}) {
        SCOPED_TRACE(made);
        const Ran ran = Plan({path(made)});
        EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
        EXPECT_EQ(ReadRecords(ran.output), ReadRecords(expected));
    }

    // A sheet chosen by name; a name the workbook lacks is unreadable input.
    EXPECT_EQ(ReadRecords(Plan({path("made/jobs.xlsx"), "--sheet", "jobs"}).output),
              ReadRecords(expected));
    const Ran noSheet = Plan({path("made/jobs.xlsx"), "--sheet", "四月"});
    EXPECT_EQ(noSheet.exitCode, 65);
    EXPECT_TRUE(noSheet.errors.contains(u"“四月”")) << noSheet.errors.toStdString();

    // Our workbook, turned back into CSV by LibreOffice, holds the same texts.
    EXPECT_EQ(Plan({kExample, "-o", path("ours.xlsx")}).exitCode, 1);
    QDir(dir.path()).mkpath("back");
    ASSERT_TRUE(
        convert(path("ours.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76,1", path("back")));
    EXPECT_EQ(ReadRecords(Contents(path("back/ours.csv"))), ReadRecords(expected));
}

TEST_F(Office, cells_keep_their_kind_in_the_workbook_written_and_their_text_in_csv) {
    const Row header{{"日期"},   {"时间"}, {"日期时间"}, {"比例"},
                     {"细比例"}, {"真假"}, {"错误"},     {"数"}};
    const Row row{
        {"2026-05-01", 46143, CellKind::Date},
        {"13:30:00", 0.5625, CellKind::Time},
        {"2026-05-01 13:30:00", 46143.5625, CellKind::DateTime},
        {"5%", 0.05, CellKind::Percent},
        {"12.5%", 0.125, CellKind::Percent},
        {"TRUE", 1, CellKind::Boolean},
        {"#DIV/0!", std::nullopt, CellKind::Error},
        {"3.5", 3.5, CellKind::Number},
    };
    const std::unique_ptr<OutputSink> xlsx = XlsxSink(path("kinds.xlsx").toStdString());
    xlsx->write(header);
    xlsx->write(row);
    ASSERT_TRUE(xlsx->finish()) << xlsx->failure();
    // Numbers where the sheet had them, shown in their formats.
    const auto back = OpenWorkbook(path("kinds.xlsx").toStdString(), {});
    Row read;
    ASSERT_TRUE(back->next(read) && back->next(read));
    ASSERT_EQ(read.size(), row.size());
    for (const std::size_t c : {0u, 1u, 2u, 3u, 4u, 7u}) {
        EXPECT_EQ(read[c].number, row[c].number) << c;
    }
    QDir(dir.path()).mkpath("back");
    ASSERT_TRUE(
        convert(path("kinds.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76,1", path("back")));
    EXPECT_EQ(ReadRecords(Contents(path("back/kinds.csv")))[1],
              (QStringList{"2026-05-01", "13:30:00", "2026-05-01 13:30:00", "5%", "12.50%", "TRUE",
                           "#DIV/0!", "3.5"}));

    // CSV has only texts: the ISO forms.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    const std::unique_ptr<OutputSink> csv = CsvSink(file.get(), "UTF-8");
    csv->write(row);
    ASSERT_TRUE(csv->finish());
    std::rewind(file.get());
    char bytes[256] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes - 1, file.get());
    EXPECT_EQ(QByteArray(bytes, static_cast<qsizetype>(got)),
              "\xEF\xBB\xBF"
              "2026-05-01,13:30:00,2026-05-01 13:30:00,5%,12.5%,TRUE,#DIV/0!,3.5\r\n");
}

// Saves a workbook as .xls through LibreOffice with a password to open: argv is the workbook,
// the .xls, the password and a folder for LibreOffice's profile.
const char* const kSaveWithPassword = R"py(
import os, subprocess, sys, time, uno
from com.sun.star.beans import PropertyValue
source, target, password, profile = sys.argv[1:5]
pipe = "vantrel%d" % os.getpid()
office = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                           "--invisible", "--norestore", "--accept=pipe,name=%s;urp;" % pipe])
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    remote = None
    for _ in range(300):
        try:
            remote = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.2)
    desktop = remote.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", remote)
    def value(name, v):
        p = PropertyValue(); p.Name = name; p.Value = v; return p
    book = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (value("Hidden", True),))
    book.storeToURL(uno.systemPathToFileUrl(target), (value("FilterName", "MS Excel 97"), value("Password", password)))
    book.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass
finally:
    try:
        office.wait(timeout=60)
    except subprocess.TimeoutExpired:
        office.kill()
        office.wait()
)py";

// A workbook whose structure is protected: LibreOffice saves it as .xls encrypted with the
// password nobody is asked for (RC4, FILEPASS version 1.1), and it reads as the CSV it came
// from. One saved with a password to open stays refused.
TEST_F(Office, an_xls_protected_without_a_password_to_open_reads_and_one_with_a_password_does_not) {
    // Rows enough for several of the keystream's 1024-byte blocks.
    QByteArray jobs =
        "订单号,目标织带长度,正常损耗,缩率,松紧带开度,整经机压轮周长,设定盘头数\n"
        "A-1,1000,3,1.2,1.5,0.5,4\n";
    for (int i = 2; i <= 300; ++i) {
        jobs += "A-" + QByteArray::number(i) + ",500,3,1,1,1,2\n";
    }
    Write(path("jobs.csv"), jobs);
    const Ran fromCsv = Plan({path("jobs.csv")});
    ASSERT_EQ(fromCsv.exitCode, 0) << fromCsv.errors.toStdString();
    QDir(dir.path()).mkpath("made");
    ASSERT_TRUE(convert(path("jobs.csv"), "fods", path("made")));
    QByteArray flat = Contents(path("made/jobs.fods"));
    ASSERT_TRUE(flat.contains("<office:spreadsheet>"));
    flat.replace("<office:spreadsheet>",
                 R"(<office:spreadsheet table:structure-protected="true">)");
    Write(path("protected.fods"), flat);
    ASSERT_TRUE(convert(path("protected.fods"), "xls", path("made"), true));
    const QByteArray filePass("\x2F\x00\x36\x00\x01\x00\x01\x00\x01\x00", 10);  // RC4, 1.1
    ASSERT_TRUE(Contents(path("made/protected.xls")).contains(filePass));

    const Ran ran = Plan({path("made/protected.xls"), "-o", path("plan.csv")});
    EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
    const auto records = ReadRecords(Contents(path("plan.csv")));
    EXPECT_EQ(records, ReadRecords(fromCsv.output));
    ASSERT_EQ(records.size(), 301u);
    EXPECT_EQ(records[1].mid(7, 3), (QStringList{"464", "4", "927"}));
    EXPECT_EQ(records[300].mid(0, 1) + records[300].mid(7, 3),
              (QStringList{"A-300", "258", "2", "258"}));

    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import uno"}) != 0) {
        GTEST_SKIP() << "python3-uno is not installed: no workbook saved with a password";
    }
    QProcess save;
    save.start(QStringLiteral("/usr/bin/python3"),
               {"-c", QString::fromUtf8(kSaveWithPassword), path("protected.fods"),
                path("secret.xls"), "geheim", path("profile-uno")});
    ASSERT_TRUE(save.waitForFinished(180'000) && save.exitCode() == 0)
        << save.readAllStandardError().toStdString();
    ASSERT_TRUE(Contents(path("secret.xls")).contains(filePass));
    const Ran secret = Plan({path("secret.xls"), "-o", path("secret.csv")});
    EXPECT_EQ(secret.exitCode, 65);
    EXPECT_EQ(secret.errors.trimmed(),
              "vantrel-plan：" + path("secret.xls") + "：工作簿已加密，请先另存为不加密的文件");
    EXPECT_FALSE(QFile::exists(path("secret.csv")));
}

TEST_F(Program, job_cards_carry_the_orders_and_their_figures) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    const Ran ran = Plan({kExample, "-o", path("out.csv"), "--cards", path("cards.pdf")});
    EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {"-layout", path("cards.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(30'000));
    // The faces map some ideographs to radical forms in the text they give back (纱线⻓度, ⽆):
    // compared as NFKC, on texts that come back whole.
    const QString cards =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (const char* wanted : {"华联织带", "东方, 织造", "订单号:A-1001", " 464 ", "计数器 927",
                               "计数器 无结果", "“1x”"}) {
        EXPECT_TRUE(cards.contains(QString::fromUtf8(wanted))) << wanted;
    }
    // Drawn: two cards across, three down, black on white.
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {"-r", "30", "-gray", "-singlefile", "-png", path("cards.pdf"), path("page")});
    ASSERT_TRUE(render.waitForFinished(30'000));
    const QImage page(path("page.png"));
    ASSERT_FALSE(page.isNull());
    for (int card = 0; card < 6; ++card) {
        const QRect box(card % 2 * page.width() / 2, card / 2 * page.height() / 3, page.width() / 2,
                        page.height() / 3);
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                ink += qGray(page.pixel(x, y)) < 128;
            }
        }
        EXPECT_GT(ink, 200) << "card " << card;
    }
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path("cards.pdf")});
    ASSERT_TRUE(fonts.waitForFinished(30'000));
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n');
    ASSERT_GT(lines.size(), 3);
    for (const QString& line : lines.mid(2)) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.contains(u" yes ")) << "not embedded: " << line.toStdString();
        }
    }
}

// The text of one card (0 to 5, left to right, top to bottom) on a page of cards, as NFKC
// (":" for "："): the faces give some ideographs back as radical forms.
QString CardText(const QString& pdf, int card, int page = 1) {
    // In points: A4 less margins of 10 mm, two cards across, three down.
    const double width = (595.28 - 2 * 28.35) / 2;
    const double height = (841.89 - 2 * 28.35) / 3;
    const int x = static_cast<int>(28.35 + card % 2 * width) + 3;
    const int y = static_cast<int>(28.35 + card / 2 * height) + 3;
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {"-f", QString::number(page), "-l", QString::number(page), "-x", QString::number(x),
                "-y", QString::number(y), "-W", QString::number(static_cast<int>(width) - 6), "-H",
                QString::number(static_cast<int>(height) - 6), pdf, "-"});
    text.waitForFinished(30'000);
    QString shown =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // Radical forms that NFKC leaves alone or turns into another ideograph.
    return shown.replace(QChar(0x2ED3), u'长').replace(QChar(0x2EC5), u'见').replace(u'戶', u'户');
}

QStringList Lines(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// Everything in the folder, hidden files and FIFOs too.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QString Nfkc(const char* text) {
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_KC);
}

TEST_F(Program, job_cards_name_the_same_columns_show_the_defaults_used_and_mark_cut_notes) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    const QString tooLong(600, u'长');
    Write(path("jobs.csv"), QStringLiteral("订单号,客户,颜色,length,loss,take_up,elastic,"
                                           "circumference,beams\n"
                                           "甲-1,华联,红,100,5,1.2,1,1,2\n"
                                           "乙-2,,蓝,100,5,,1,1,2\n"
                                           "丙-3,立新,,100,5,%1,1,1,2\n")
                                .arg(tooLong)
                                .toUtf8());
    struct Case {
        const char* name;
        QStringList columns;  // --card-columns
        std::array<QStringList, 3> identity;
    };
    const Case cases[] = {
        {"the first two passing through",
         {},
         {{{"订单号：甲-1", "客户：华联"},
           {"订单号：乙-2", "客户："},
           {"订单号：丙-3", "客户：立新"}}}},
        {"named",
         {"--card-columns", "颜色,订单号"},
         {{{"颜色：红", "订单号：甲-1"},
           {"颜色：蓝", "订单号：乙-2"},
           {"颜色：", "订单号：丙-3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Plan(
            QStringList{path("jobs.csv"), "-o", path("out.csv"), "--cards", path("cards.pdf")} +
            c.columns);
        EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
        for (int card = 0; card < 3; ++card) {
            SCOPED_TRACE(card);
            const QStringList lines = Lines(CardText(path("cards.pdf"), card));
            ASSERT_GE(lines.size(), 8) << CardText(path("cards.pdf"), card).toStdString();
            QStringList wanted;
            for (const QString& line : c.identity[static_cast<std::size_t>(card)]) {
                wanted << line.normalized(QString::NormalizationForm_KC);
            }
            EXPECT_EQ(lines.mid(0, 2), wanted);
        }
    }
    const QString defaulted = CardText(path("cards.pdf"), 1);
    EXPECT_TRUE(defaulted.contains(Nfkc("缩率：1 倍（默认）"))) << defaulted.toStdString();
    EXPECT_TRUE(defaulted.contains(Nfkc("设定盘头数：2 个\n")));
    EXPECT_FALSE(CardText(path("cards.pdf"), 0).contains(Nfkc("默认")));
    // An error row's note is cut where the card ends, and says so.
    const QString cut = CardText(path("cards.pdf"), 2).simplified();
    EXPECT_TRUE(cut.contains(Nfkc("数据有误，未计算")));
    EXPECT_TRUE(cut.endsWith(Nfkc("……（其余见表格）"))) << cut.toStdString();
    EXPECT_TRUE(cut.contains(Nfkc("缩率：“长长长")));

    // A column the header lacks is a usage error, and nothing is written.
    const Ran unknown = Plan({path("jobs.csv"), "-o", path("other.csv"), "--cards",
                              path("other.pdf"), "--card-columns", "颜色,尺寸"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.errors.contains(u"“尺寸”")) << unknown.errors.toStdString();
    EXPECT_EQ(Entries(dir.path()), (QStringList{"cards.pdf", "jobs.csv", "out.csv"}));
}

TEST_F(Program, job_cards_are_refused_without_a_face_for_chinese) {
    // Fonts that cover Latin only.
    const QString fonts = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    if (!QDir(fonts).exists()) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    Write(path("fonts.conf"), QStringLiteral("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir>"
                                             "<cachedir>%2</cachedir></fontconfig>")
                                  .arg(fonts, path("cache"))
                                  .toUtf8());
    Write(path("out.csv"), "old contents");
    const Ran ran = Plan({kExample, "-o", path("out.csv"), "--cards", path("cards.pdf")}, {},
                         {"FONTCONFIG_FILE=" + path("fonts.conf")});
    EXPECT_EQ(ran.exitCode, 73);
    EXPECT_TRUE(ran.errors.contains(u"中文的字体") && ran.errors.contains(u"fonts-noto-cjk"))
        << ran.errors.toStdString();
    EXPECT_EQ(Contents(path("out.csv")), "old contents");
    EXPECT_FALSE(QFile::exists(path("cards.pdf")));
}

TEST_F(Program, output_that_cannot_be_written_says_which_file_and_why_in_chinese) {
    QByteArray wide = "length,loss,take_up,elastic,circumference,beams";
    for (int c = 6; c < 16384; ++c) {  // as many columns as a sheet has, before the results
        wide += ",c";
    }
    wide += "\n5\n";
    Write(path("wide.csv"), wide);
    Write(path("long.csv"), "length,loss,take_up,elastic,circumference,beams,备注\n5,,,,,," +
                                QByteArray(40'000, 'x') + "\n");
    const struct {
        const char* name;
        QStringList arguments;
        QString reason;
    } cases[] = {
        {"no such folder",
         {kExample, "-o", path("no-folder/out.csv")},
         "“" + path("no-folder/out.csv") + "”：文件夹不存在"},
        {"more columns than a sheet has, with the results",
         {path("wide.csv"), "-o", path("wide.xlsx")},
         "“" + path("wide.xlsx") + "”：" + path("wide.csv") +
             " 第 1 行：这一行有 16388 列，超过 16384 列"},
        {"a cell over 32767 characters",
         {path("long.csv"), "-o", path("long.xlsx")},
         "“" + path("long.xlsx") + "”：" + path("long.csv") +
             " 第 2 行：单元格中的文字超过 .xlsx 允许的 32767 个字符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Plan(c.arguments, {}, {"LC_ALL=C", "LANGUAGE="});
        EXPECT_EQ(ran.exitCode, 73);
        EXPECT_TRUE(ran.errors.contains(QStringLiteral("无法写入") + c.reason))
            << ran.errors.toStdString();
        EXPECT_FALSE(ran.errors.contains(u"ERROR")) << ran.errors.toStdString();
        EXPECT_EQ(Entries(dir.path()), (QStringList{"long.csv", "wide.csv"}));
    }
}

TEST_F(Program, input_that_cannot_be_read_says_why_as_a_failure_to_read) {
    Write(path("file"), "not a folder");
    QDir(dir.path()).mkpath("folder");
    const struct {
        const char* name;
        QString input;
        QString reason;
    } cases[] = {
        {"no such file", path("五月订单.xlsx"), "文件不存在"},
        {"a folder", path("folder"), "这是文件夹，不是文件"},
        {"a file taken for a folder", path("file/jobs.csv"), "路径中有一项不是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Plan({c.input, "-o", path("out.csv")}, {}, {"LC_ALL=C", "LANGUAGE="});
        EXPECT_EQ(ran.exitCode, 65);
        EXPECT_TRUE(ran.errors.contains("无法读取“" + c.input + "”：" + c.reason))
            << ran.errors.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.csv")));
    }
    // Root reads whatever the mode says; anyone else is refused for want of permission.
    Write(path("locked.csv"), Contents(kExample));
    QFile::setPermissions(path("locked.csv"), QFileDevice::WriteOwner);
    if (::geteuid() != 0) {
        const Ran ran = Plan({path("locked.csv")}, {}, {"LC_ALL=C", "LANGUAGE="});
        EXPECT_EQ(ran.exitCode, 65);
        EXPECT_TRUE(ran.errors.contains(u"：没有读取权限")) << ran.errors.toStdString();
    }
}

// A small tmpfs in the test's folder, where the test may mount one (as root).
class ProgramOnFullDisk : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        disk = path("disk");
        QDir(dir.path()).mkpath("disk");
        if (::geteuid() != 0 ||
            ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "a tmpfs can be mounted only as root";
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        }
    }
    QString disk;
    bool mounted = false;
};

TEST_F(ProgramOnFullDisk, exits_73_saying_so_and_keeps_the_old_files) {
    QByteArray rows = "订单号,客户,length,loss,take_up,elastic,circumference,beams,备注\n";
    for (int i = 0; i < 20'000; ++i) {
        rows += "A-" + QByteArray::number(i) + ",华联织带,100,5,1,1,1,1,双色\n";
    }
    Write(path("jobs.csv"), rows);
    const struct {
        const char* name;
        QString written;  // on the full disk
        QStringList arguments;
    } cases[] = {
        {"csv", disk + "/out.csv", {"-o", disk + "/out.csv"}},
        {"xlsx", disk + "/out.xlsx", {"-o", disk + "/out.xlsx"}},
        {"cards", disk + "/cards.pdf", {"-o", path("out.csv"), "--cards", disk + "/cards.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.written, "old contents");
        const Ran ran = Plan(QStringList{path("jobs.csv")} + c.arguments, {}, {"LC_ALL=C"});
        EXPECT_EQ(ran.exitCode, 73);
        EXPECT_TRUE(ran.errors.contains(QStringLiteral("无法写入“") + c.written +
                                        QStringLiteral("”：磁盘空间不足")))
            << ran.errors.toStdString();
        EXPECT_FALSE(ran.errors.contains(u"ERROR")) << ran.errors.toStdString();
        EXPECT_EQ(Contents(c.written), "old contents");
        EXPECT_EQ(Entries(disk), QStringList{QFileInfo(c.written).fileName()});
        EXPECT_FALSE(QFile::exists(path("out.csv"))) << "the output waits for the cards";
        QFile::remove(c.written);
    }
}

TEST_F(Program, a_signal_mid_run_removes_the_temporary_files) {
    // Started under nohup, the test would pass its ignored SIGHUP on to the program, which
    // rightly keeps it ignored: the signals tested are as a terminal's session gives them.
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        std::signal(signal, SIG_DFL);
    }
    QByteArray many;
    for (int i = 0; i < 5'000; ++i) {
        many += "A-" + QByteArray::number(i) + ",100,5,1,1,1,1\n";
    }
    const struct {
        int signal;
        const char* output;
        QStringList more;
        const char* awaited;  // the temporary file the signal comes after
    } cases[] = {
        {SIGTERM, "out.csv", {}, ".out.csv."},
        {SIGINT, "out.xlsx", {}, ".out.xlsx."},
        {SIGHUP, "out.csv", {"--cards", path("cards.pdf")}, ".out.csv."},
        {SIGTERM, "out.xlsx", {"--cards", path("cards.pdf")}, ".cards.pdf."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.awaited);
        SCOPED_TRACE(c.signal);
        // Rows from a FIFO: open, the run is still reading when the signal comes; closed after
        // many rows, it is drawing their cards.
        const QByteArray fifo = QFile::encodeName(path("rows.csv"));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        QProcess program;
        program.setProcessEnvironment(PlanEnvironment());
        program.start(
            QStringLiteral(VANTREL_PLAN),
            QStringList{path("rows.csv"), "--encoding", "UTF-8", "-o", path(c.output)} + c.more);
        int rows = -1;
        for (int tries = 0; rows < 0 && tries < 600; ++tries) {
            rows = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (rows < 0) {
                QThread::msleep(50);
            }
        }
        ASSERT_GE(rows, 0) << "the program never opened its input";
        ::fcntl(rows, F_SETFL, 0);
        const bool drawing = QByteArray(c.awaited).startsWith(".cards");
        const QByteArray some =
            "订单号,length,loss,take_up,elastic,circumference,beams\nA-1,100,5,1,1,1,1\n"
            "A-2,200,5,1,1,1,1\n" +
            (drawing ? many : "");
        ASSERT_EQ(::write(rows, some.constData(), some.size()), some.size());
        if (drawing) {
            ::close(rows);
            rows = -1;
        }
        bool started = false;
        for (int tries = 0; !started && tries < 1200; ++tries) {
            started = Entries(dir.path()).filter(QString::fromUtf8(c.awaited)).size() == 1;
            if (!started) {
                QThread::msleep(25);
            }
        }
        EXPECT_TRUE(started) << "no temporary file was made: "
                             << Entries(dir.path()).join(u' ').toStdString();
        ::kill(static_cast<pid_t>(program.processId()), c.signal);
        EXPECT_TRUE(program.waitForFinished(60'000));
        if (rows >= 0) {
            ::close(rows);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(program.exitCode(), c.signal) << "ended by the signal: 128 + it in a shell";
        EXPECT_EQ(Entries(dir.path()), QStringList{"rows.csv"});
        QFile::remove(path("rows.csv"));
    }
}

// Debian's python3 with openpyxl, and Gnumeric's ssconvert; empty where they are missing.
QString Python() {
    for (const QString& python : {QStringLiteral("/usr/bin/python3"),
                                  QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (!python.isEmpty() && QProcess::execute(python, {"-c", "import openpyxl"}) == 0) {
            return python;
        }
    }
    return {};
}

// Runs a python3 script with the arguments given; false when it fails.
bool RunPython(const QString& python, const char* script, const QStringList& arguments) {
    QProcess run;
    run.start(python, QStringList{"-c", QString::fromUtf8(script)} << arguments);
    return run.waitForFinished(120'000) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

// Text boxes anchored to cells, as xlsxwriter writes them; LibreOffice keeps each inside the
// cell it is anchored to when it saves the workbook as .ods.
const char* const kTextBoxes = R"py(
import sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1]); ws = wb.add_worksheet("任务")
ws.write_row(0, 0, ["订单号", "length", "loss", "take_up", "elastic", "circumference", "beams", "备注"])
ws.write_row(1, 0, ["A-1", 1000, 3, 1.2, 1.5, 0.5, 4, "红色"])
ws.write_row(2, 0, ["A-2", 500, 3, 1, 1, 1, 2, "B03"])
ws.insert_textbox("A5", "以下为二号机")
ws.insert_textbox("H2", "注意交期", {"width": 120, "height": 40})
wb.close()
)py";

TEST_F(Office, shapes_libreoffice_keeps_in_cells_are_no_cell_text) {
    QString python;
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"),
                                     QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (!candidate.isEmpty() &&
            QProcess::execute(candidate, {"-c", "import xlsxwriter"}) == 0) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3-xlsxwriter is not installed";
    }
    ASSERT_TRUE(RunPython(python, kTextBoxes, {path("boxes.xlsx")}));
    QDir(dir.path()).mkpath("made");
    // A flat document keeps the shapes inside the cells as well.
    ASSERT_TRUE(convert(path("boxes.xlsx"), "ods", path("made"), true));
    ASSERT_TRUE(convert(path("boxes.xlsx"), "fods", path("made"), true));
    ASSERT_TRUE(Contents(path("made/boxes.ods")).size() > 0);
    for (const QString& made :
         {path("boxes.xlsx"), path("made/boxes.ods"), path("made/boxes.fods")}) {
        SCOPED_TRACE(made.toStdString());
        const Ran ran = Plan({made});
        EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), 3u) << ran.output.toStdString();
        EXPECT_EQ(records[1].mid(7, 4), (QStringList{"红色", "464", "4", "927"}));
        EXPECT_EQ(records[2].mid(7, 4), (QStringList{"B03", "258", "2", "258"}));
    }
}

// A planner's workbook as openpyxl writes it: a hidden first sheet, a merged title above the
// header, headers in several shapes, a merged customer column, and in the input columns
// numbers, number texts, a percentage, a date, a logical value, an error value and a blank row.
const char* const kPlannersWorkbook = R"py(
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
notes = wb.active; notes.title = "说明"; notes.sheet_state = "hidden"
notes.append(["这一页不是任务"])
ws = wb.create_sheet("jobs")
ws.append(["五月整经计划"]); ws.merge_cells("A1:D1")
ws.append(["订单号", "客户", None, "目标织带长度/米", "正常损耗（%）*", "缩率(倍)", "松紧带开度",
           "整经机压轮周长【米】", "beams", "交期"])
ws.merge_cells("B2:C2")
for row in [
    ["A-1", "东方", None, 1000, 3, 1.2, 1.5, 0.5, 4, datetime.date(2026, 5, 1)],
    ["A-2", "立新", None, "1000", "3", "1.2", "1.5", "0.5", "4", None, "红色", "30mm"],
    ["A-3", "永兴", None, 1000, 0.03, 1.2, 1.5, 0.5, 4],
    ["A-4", "宏达", None, datetime.date(2026, 5, 1), 3, 1.2, 1.5, 0.5, 4],
    ["A-5", "宏达", None, 1000, 3, 1.2, 1.5, 0.5, True],
    ["A-6", "宏达", None, "#DIV/0!", 3, 1.2, 1.5, 0.5, 4],
    ["A-7", "宏达", None, 1000, 3, 0.012, 1.5, 0.5, 4],
    [],
    ["A-8", "华联", None, 100, None, None, None, None, 2],
]:
    ws.append(row)
ws.merge_cells("B3:C3")
ws["E5"].number_format = "0%"
ws["F9"].number_format = "0.0%"
wb.save(sys.argv[1])
)py";

TEST_F(Office, workbooks_from_every_writer_give_the_windows_figures_or_say_why_not) {
    const QString python = Python();
    const QString gnumeric = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (python.isEmpty() || gnumeric.isEmpty()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
            FAIL() << "the test command installs python3-openpyxl and gnumeric";
        }
        GTEST_SKIP() << "python3-openpyxl or gnumeric is not installed";
    }
    QDir(dir.path()).mkpath("lo");
    ASSERT_TRUE(RunPython(python, kPlannersWorkbook, {path("openpyxl.xlsx")}));
    for (const char* format : {"xlsx", "ods", "fods", "xls"}) {
        ASSERT_TRUE(convert(path("openpyxl.xlsx"), format, path("lo"), true)) << format;
    }
    for (const char* format : {"xlsx", "xls"}) {
        ASSERT_EQ(QProcess::execute(gnumeric, {path("openpyxl.xlsx"),
                                               path("gnumeric.") + QString::fromLatin1(format)}),
                  0);
    }
    // Order number, the three results and the notes of each row; the figures are the window's
    // for the worked example (1000, 3, 1.2, 1.5, 0.5, 4).
    const std::vector<QStringList> expected{
        {"A-1", "464", "4", "927", ""},
        {"A-2", "464", "4", "927", ""},
        {"A-3", "464", "4", "927", ""},  // 3 % in the loss column is a loss of 3
        {"A-4", "", "", "", "目标织带长度：单元格是日期（2026-05-01），不是数字"},
        {"A-5", "", "", "", "设定盘头数：单元格是逻辑值（TRUE），不是数字"},
        {"A-6", "", "", "", "目标织带长度：单元格是错误值（#DIV/0!），不是数字"},
        {"A-7", "", "", "", "缩率：单元格是百分数（1.2%），不是数字"},
        {"A-8", "50", "2", "50"},  // after a blank row, which a CSV reader passes over
    };
    const struct {
        const char* file;
        // Gnumeric's .xlsx drops the mark: the notes sheet is passed over for its lack of a
        // header, and said to be.
        bool keepsHiddenSheets;
    } writers[] = {
        {"openpyxl.xlsx", true},    {"lo/openpyxl.xlsx", true}, {"lo/openpyxl.ods", true},
        {"lo/openpyxl.fods", true}, {"lo/openpyxl.xls", true},  {"gnumeric.xlsx", false},
        {"gnumeric.xls", true},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.file);
        const Ran ran = Plan({path(QString::fromLatin1(writer.file))});
        EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
        EXPECT_EQ(ran.errors.contains(u"读取工作表“jobs”：工作表“说明”的前 10 行中没有表头"),
                  !writer.keepsHiddenSheets)
            << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(u"第 1 行在表头之前")) << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), expected.size() + 2);
        EXPECT_EQ(records[0], QStringList{"五月整经计划"});
        ASSERT_EQ(records[1].size(), 16) << "results after the widest row, A-2's";
        EXPECT_EQ(records[1][12], "所需纱线长度（米/个）");
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const QStringList& got = records[r + 2];
            ASSERT_EQ(got.size(), 16) << r;
            EXPECT_EQ(got[0], expected[r][0]);
            EXPECT_EQ(got.mid(12, 3), expected[r].mid(1, 3)) << got[0].toStdString();
            if (expected[r].size() > 4) {
                EXPECT_EQ(got[15], expected[r][4]) << got[0].toStdString();
            }
        }
        EXPECT_TRUE(ran.output.contains("\r\n\r\nA-8,")) << "the blank row, and no job";
        EXPECT_EQ(records[2][9], "2026-05-01") << "a date passing through is an ISO date";
        EXPECT_EQ(records[3].mid(10, 2), (QStringList{"红色", "30mm"}));
    }
}

// Every cell of a workbook's chosen sheet, as the readers give it.
std::vector<Row> SheetRows(const std::string& path) {
    std::vector<Row> rows;
    const auto in = OpenWorkbook(path, {});
    Row row;
    while (in->next(row)) {
        row.resize(UsedWidth(row));
        rows.push_back(row);
    }
    return rows;
}

const char* const kWithChart = R"py(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
wb = openpyxl.load_workbook(sys.argv[1]); ws = wb["jobs"]
chart = BarChart(); chart.add_data(Reference(ws, min_col=4, min_row=2, max_row=5), titles_from_data=True)
ws.add_chart(chart, "K3")
wb.save(sys.argv[2])
)py";

TEST_F(Office, a_flat_ods_gives_the_cells_of_its_ods_twin) {
    const QString python = Python();
    if (python.isEmpty()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
            FAIL() << "the test command installs python3-openpyxl";
        }
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    // With a chart over the sheet: a flat document holds the chart's own table inside the
    // sheet's, which is no row of it.
    ASSERT_TRUE(RunPython(python, kPlannersWorkbook, {path("plain.xlsx")}));
    ASSERT_TRUE(RunPython(python, kWithChart, {path("plain.xlsx"), path("planners.xlsx")}));
    QDir(dir.path()).mkpath("lo");
    ASSERT_TRUE(convert(path("planners.xlsx"), "ods", path("lo"), true));
    ASSERT_TRUE(convert(path("planners.xlsx"), "fods", path("lo"), true));
    const std::vector<Row> ods = SheetRows(path("lo/planners.ods").toStdString());
    const std::vector<Row> flat = SheetRows(path("lo/planners.fods").toStdString());
    ASSERT_EQ(flat.size(), ods.size());
    std::set<CellKind> kinds;
    for (std::size_t r = 0; r < ods.size(); ++r) {
        ASSERT_EQ(flat[r].size(), ods[r].size()) << r;
        for (std::size_t c = 0; c < ods[r].size(); ++c) {
            EXPECT_EQ(flat[r][c].text, ods[r][c].text) << r << ',' << c;
            EXPECT_EQ(flat[r][c].kind, ods[r][c].kind) << r << ',' << c;
            EXPECT_EQ(flat[r][c].number, ods[r][c].number) << r << ',' << c;
            kinds.insert(ods[r][c].kind);
        }
    }
    EXPECT_EQ(kinds, (std::set<CellKind>{CellKind::Text, CellKind::Number, CellKind::Percent,
                                         CellKind::Date, CellKind::Boolean, CellKind::Error}));
    // The planner's figures, written where it is told.
    const Ran ran = Plan({path("lo/planners.fods"), "-o", path("flat.csv")});
    EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
    EXPECT_EQ(ReadRecords(Contents(path("flat.csv"))),
              ReadRecords(Plan({path("lo/planners.ods")}).output));
}

// The worked example as an ERP exports it: Excel 2003 XML named .xls, a title merged across
// above the header, a value merged down, a percentage in the loss column.
const char* const kErpExport = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:x="urn:schemas-microsoft-com:office:excel"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Styles>
  <Style ss:ID="Default" ss:Name="Normal"><Alignment ss:Vertical="Bottom"/></Style>
  <Style ss:ID="s21"><NumberFormat ss:Format="Percent"/></Style>
 </Styles>
 <Worksheet ss:Name="任务">
  <Table ss:ExpandedColumnCount="8" ss:ExpandedRowCount="4" x:FullColumns="1" x:FullRows="1">
   <Row><Cell ss:MergeAcross="2"><Data ss:Type="String">五月整经计划</Data></Cell></Row>
   <Row>
    <Cell><Data ss:Type="String">订单号</Data></Cell><Cell><Data ss:Type="String">客户</Data></Cell>
    <Cell><Data ss:Type="String">目标织带长度（米）</Data></Cell><Cell><Data ss:Type="String">正常损耗（%）</Data></Cell>
    <Cell><Data ss:Type="String">缩率</Data></Cell><Cell><Data ss:Type="String">松紧带开度</Data></Cell>
    <Cell><Data ss:Type="String">整经机压轮周长（米）</Data></Cell><Cell><Data ss:Type="String">设定盘头数</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">A-1</Data></Cell>
    <Cell ss:MergeDown="1"><Data ss:Type="String">东方</Data><Comment ss:Author="王"><ss:Data xmlns="http://www.w3.org/TR/REC-html40">加急</ss:Data></Comment></Cell>
    <Cell><Data ss:Type="Number">1000</Data></Cell><Cell><Data ss:Type="Number">3</Data></Cell>
    <Cell><Data ss:Type="Number">1.2</Data></Cell><Cell><Data ss:Type="Number">1.5</Data></Cell>
    <Cell><Data ss:Type="Number">0.5</Data></Cell><Cell><Data ss:Type="Number">4</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">A-2</Data></Cell>
    <Cell ss:Index="3" ss:Formula="=R[-1]C"><Data ss:Type="Number">1000</Data></Cell>
    <Cell ss:StyleID="s21"><Data ss:Type="Number">0.03</Data></Cell>
    <Cell><Data ss:Type="Number">1.2</Data></Cell><Cell><Data ss:Type="Number">1.5</Data></Cell>
    <Cell><Data ss:Type="Number">0.5</Data></Cell><Cell><Data ss:Type="Number">4</Data></Cell>
   </Row>
  </Table>
  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><Selected/></WorksheetOptions>
 </Worksheet>
</Workbook>
)xml";

TEST_F(Program, an_erp_export_in_excel_2003_xml_gives_the_windows_figures) {
    Write(path("导出.xls"), kErpExport);
    const Ran ran = Plan({path("导出.xls"), "-o", path("out.csv")});
    EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
    const auto records = ReadRecords(Contents(path("out.csv")));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], QStringList{"五月整经计划"});
    EXPECT_EQ(records[1].mid(8), (QStringList{"所需纱线长度（米/个）", "共需要盘头数（个）",
                                              "计数器设定值", "计算说明"}));
    EXPECT_EQ(records[2], (QStringList{"A-1", "东方", "1000", "3", "1.2", "1.5", "0.5", "4", "464",
                                       "4", "927", ""}));
    EXPECT_EQ(records[3], (QStringList{"A-2", "东方", "1000", "3%", "1.2", "1.5", "0.5", "4", "464",
                                       "4", "927", ""}))
        << "a percentage in the loss column is its points";
}

TEST_F(Office, an_erp_export_gives_what_libreoffice_opening_it_gives) {
    Write(path("导出.xls"), kErpExport);
    QDir(dir.path()).mkpath("lo");
    ASSERT_TRUE(convert(path("导出.xls"), "fods", path("lo"), true));
    const Ran ours = Plan({path("导出.xls"), "-o", path("ours.csv")});
    const Ran opened = Plan({path("lo/导出.fods"), "-o", path("opened.csv")});
    EXPECT_EQ(ours.exitCode, 0) << ours.errors.toStdString();
    EXPECT_EQ(opened.exitCode, 0) << opened.errors.toStdString();
    EXPECT_EQ(ReadRecords(Contents(path("opened.csv"))), ReadRecords(Contents(path("ours.csv"))));
    EXPECT_EQ(ReadRecords(Contents(path("ours.csv"))).size(), 4u);
}

// The worked example's rows as the planners' programs write them: each workbook made by the
// program in the test, read as the sheet shows it. `python` has openpyxl and xlsxwriter.
class Writers : public Office {
protected:
    void SetUp() override {
        Office::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        python = Python();
        gnumeric = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        if (python.isEmpty() || gnumeric.isEmpty() ||
            QProcess::execute(python, {"-c", "import xlsxwriter"}) != 0) {
            if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
                FAIL() << "the test command installs python3-openpyxl, python3-xlsxwriter and "
                          "gnumeric";
            }
            GTEST_SKIP() << "python3-openpyxl, python3-xlsxwriter or gnumeric is not installed";
        }
        QDir(dir.path()).mkpath("lo");
    }
    // `script` run with the workbook's path; then converted by LibreOffice into `formats`
    // (lo/NAME.FORMAT) and by Gnumeric into `gnumericFormats` (gnumeric-NAME.FORMAT). The
    // paths made, the first python's.
    QStringList make(const char* script, const QString& name, const QStringList& formats,
                     const QStringList& gnumericFormats = {}) {
        QStringList made{path(name)};
        EXPECT_TRUE(RunPython(python, script, {path(name)})) << name.toStdString();
        for (const QString& format : formats) {
            EXPECT_TRUE(convert(path(name), format, path("lo"), true)) << format.toStdString();
            made << path("lo/" + QFileInfo(name).completeBaseName() + '.' + format);
        }
        for (const QString& format : gnumericFormats) {
            const QString to =
                path("gnumeric-" + QFileInfo(name).completeBaseName() + '.' + format);
            EXPECT_EQ(QProcess::execute(gnumeric, {path(name), to}), 0) << format.toStdString();
            made << to;
        }
        return made;
    }
    QString python;
    QString gnumeric;
};

const char* const kHeaderRow =
    R"(["订单号", "目标织带长度", "正常损耗", "缩率", "松紧带开度", "整经机压轮周长", "设定盘头数")";

TEST_F(Writers, percentages_in_an_ods_data_style_are_percentages_whoever_wrote_it) {
    // Gnumeric keeps a percentage as a float with a percentage data style.
    const std::string script = std::string(R"py(
import datetime, sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "jobs"
ws.append()py") + kHeaderRow + R"py(, "交期"])
ws.append(["A-1", 1000, 0.03, 1.2, 1.5, 0.5, 4, datetime.date(2026, 5, 1)])
ws.append(["A-2", 1000, 3, 1.2, 1.5, 0.5, 4])
ws["C2"].number_format = "0%"; ws["D3"].number_format = "0%"; ws["H2"].number_format = "yyyy-mm-dd"
ws["D3"] = 1.2
wb.save(sys.argv[1])
)py";
    for (const QString& file : make(script.c_str(), "percent.xlsx", {"ods"}, {"ods", "xls"})) {
        SCOPED_TRACE(file.toStdString());
        const Ran ran = Plan({file});
        EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].mid(2, 1), QStringList{"3%"});
        EXPECT_EQ(records[1].mid(7, 4), (QStringList{"2026-05-01", "464", "4", "927"}))
            << "3 % in the loss column is a loss of 3";
        EXPECT_EQ(records[2].mid(8, 4),
                  (QStringList{"", "", "", "缩率：单元格是百分数（120%），不是数字"}));
    }
}

TEST_F(Writers, a_sheet_is_read_only_among_worksheets_and_an_empty_one_is_refused) {
    const std::string script = std::string(R"py(
import sys, xlsxwriter
kind = sys.argv[1].rsplit("/", 1)[1].split(".")[0]
wb = xlsxwriter.Workbook(sys.argv[1])
if kind != "chart":
    wb.add_worksheet("Sheet1")
if kind != "empty":
    ws = wb.add_worksheet("jobs")
    ws.write_row(0, 0, )py") + kHeaderRow +
                               R"py(])
    ws.write_row(1, 0, ["A-1", 1000, 3, 1.2, 1.5, 0.5, 4])
if kind == "chart":
    sheet = wb.add_chartsheet("图表1")
    chart = wb.add_chart({"type": "column"})
    chart.add_series({"values": "=jobs!$B$2:$B$2"})
    sheet.set_chart(chart)
    sheet.activate()
    wb.worksheets_objs.insert(0, wb.worksheets_objs.pop())  # first, as Excel's F11 puts it
wb.close()
)py";
    const struct {
        const char* file;
        QStringList more;
        int exitCode;
        const char* said;  // on standard error
    } cases[] = {
        {"chart.xlsx", {}, 0, ""},
        {"chart.xlsx", {"--sheet", "图表1"}, 65, "“图表1”是图表或对话框，不是工作表"},
        {"emptyfirst.xlsx", {}, 0, "读取工作表“jobs”：工作表“Sheet1”是空的"},
        {"emptyfirst.xlsx", {"--sheet", "Sheet1"}, 65, "工作表“Sheet1”是空的，没有可以读取的行"},
        {"empty.xlsx", {}, 65, "工作表“Sheet1”是空的，没有可以读取的行"},
        // LibreOffice keeps a chart sheet as an empty worksheet with the chart on it.
        {"lo/chart.ods", {}, 0, "读取工作表“jobs”：工作表“图表1”是空的"},
        {"lo/chart.xls", {}, 0, "读取工作表“jobs”：工作表“图表1”是空的"},
        {"lo/emptyfirst.ods", {}, 0, "读取工作表“jobs”：工作表“Sheet1”是空的"},
        {"gnumeric-emptyfirst.xls", {}, 0, "读取工作表“jobs”：工作表“Sheet1”是空的"},
    };
    for (const char* name : {"chart.xlsx", "emptyfirst.xlsx", "empty.xlsx"}) {
        make(script.c_str(), QString::fromLatin1(name),
             QString::fromLatin1(name) == u"empty.xlsx" ? QStringList{} : QStringList{"ods", "xls"},
             {"xls"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Ran ran = Plan(QStringList{path(QString::fromLatin1(c.file))} + c.more);
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QString::fromUtf8(c.said))) << ran.errors.toStdString();
        if (c.exitCode == 0) {
            const auto records = ReadRecords(ran.output);
            ASSERT_EQ(records.size(), 2u) << ran.output.toStdString();
            EXPECT_EQ(records[1].mid(7, 3), (QStringList{"464", "4", "927"}));
        } else {
            EXPECT_TRUE(ran.output.isEmpty());
        }
    }
}

TEST_F(Writers, dates_of_a_1904_workbook_keep_their_day_in_every_output) {
    const std::string script = std::string(R"py(
import datetime, sys, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook(); wb.epoch = CALENDAR_MAC_1904; ws = wb.active; ws.title = "jobs"
ws.append()py") + kHeaderRow + R"py(, "交期", "下单"])
ws.append(["A-1", 1000, 3, 1.2, 1.5, 0.5, 4, datetime.date(2026, 5, 1),
           datetime.datetime(2026, 4, 20, 13, 30)])
ws["H2"].number_format = "yyyy-mm-dd"; ws["I2"].number_format = "yyyy-mm-dd hh:mm:ss"
wb.save(sys.argv[1])
)py";
    for (const QString& file : make(script.c_str(), "mac.xlsx", {"xls"})) {
        SCOPED_TRACE(file.toStdString());
        const Ran csv = Plan({file});
        EXPECT_EQ(csv.exitCode, 0) << csv.errors.toStdString();
        const auto records = ReadRecords(csv.output);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].mid(7, 2), (QStringList{"2026-05-01", "2026-04-20 13:30:00"}));
        // Our workbook counts from 1900: LibreOffice shows the same days.
        EXPECT_EQ(Plan({file, "-o", path("ours.xlsx")}).exitCode, 0);
        QDir(dir.path()).mkpath("back");
        ASSERT_TRUE(
            convert(path("ours.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76,1", path("back")));
        const auto back = ReadRecords(Contents(path("back/ours.csv")));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1].mid(7, 2), records[1].mid(7, 2));
    }
}

TEST_F(Writers, a_formula_giving_empty_text_is_an_empty_cell) {
    // LibreOffice saves the result of =IF(H2="";"";H2) as t="str" with <v></v> in .xlsx, and
    // as a formula with an empty paragraph in .ods.
    const std::string script = std::string(R"py(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "jobs"
ws.append()py") + kHeaderRow + R"py(, "原缩率"])
ws.append(["A-1", 1000, 3, '=IF(H2="","",H2)', 1.5, 0.5, 4, None])
ws.append(["A-2", 1000, 3, '=IF(H3="","",H3)', 1.5, 0.5, 4, 1.2])
wb.save(sys.argv[1])
)py";
    const QStringList made = make(script.c_str(), "formula.xlsx", {"xlsx", "ods", "xls"});
    for (const QString& file : made.mid(1)) {  // openpyxl keeps no results
        SCOPED_TRACE(file.toStdString());
        const Ran ran = Plan({file});
        EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), 3u);
        // The window's figures for an empty take-up: the default 1, with its prompt.
        EXPECT_EQ(records[1].mid(3, 1), QStringList{""});
        EXPECT_EQ(records[1].mid(8, 3), (QStringList{"386", "4", "773"}));
        EXPECT_TRUE(records[1][11].contains(u"请输入缩率!不输入则默认为1。"))
            << records[1][11].toStdString();
        EXPECT_EQ(records[2].mid(8, 4), (QStringList{"464", "4", "927", ""}));
    }
}

TEST_F(Writers, a_value_merged_down_shows_in_every_row_it_spans) {
    const std::string script = std::string(R"py(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "jobs"
ws.append()py") + kHeaderRow + R"py(, "机台", "备注"])
ws.append(["A-1", 1000, 3, 1.2, 1.5, 0.5, 4, "一号机", "头"])
ws.append(["A-2", 1000, 3, 1.2, 1.5, None, 4])
ws.append(["A-3", 1000, 3, 1.2, 1.5, None, 4])
ws.append(["A-4", 1000, 3, 1.2, 1.5, 1, 4])
ws.merge_cells("F2:F4"); ws.merge_cells("H2:I4")
wb.save(sys.argv[1])
)py";
    for (const QString& file :
         make(script.c_str(), "merged.xlsx", {"xlsx", "ods", "xls"}, {"xls"})) {
        SCOPED_TRACE(file.toStdString());
        const Ran ran = Plan({file});
        EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), 5u);
        for (std::size_t r = 1; r <= 3; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(records[r].mid(5, 1), QStringList{"0.5"});
            EXPECT_EQ(records[r].mid(7, 6), (QStringList{"一号机", "", "464", "4", "927", ""}))
                << "the first column of the merge, in each row; no default, no note";
        }
        EXPECT_EQ(records[4].mid(5, 3), (QStringList{"1", "4", ""}));
    }
}

TEST_F(Writers, unicode_text_reads_as_its_csv_twin_in_either_byte_order) {
    const std::string script = std::string(R"py(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "jobs"
ws.append()py") + kHeaderRow + R"py(, "客户"])
ws.append(["A-1", 1000, 3, 1.2, 1.5, 0.5, 4, "东方织造"])
ws.append(["A-2", 1000, 3, "1x", 1.5, 0.5, 4, "立新"])
wb.save(sys.argv[1])
)py";
    make(script.c_str(), "unicode.xlsx", {});
    // "Unicode text": tab-separated UTF-16LE with its byte-order mark; and the same big-endian.
    ASSERT_TRUE(convert(path("unicode.xlsx"), "txt:Text - txt - csv (StarCalc):9,34,65535,1",
                        path("lo"), true));
    const QByteArray little = Contents(path("lo/unicode.txt"));
    ASSERT_TRUE(little.startsWith("\xFF\xFE")) << little.left(8).toHex().toStdString();
    const QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(little);
    QStringEncoder big(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    Write(path("big.txt"), big.encode(text.mid(text.startsWith(QChar(0xFEFF)) ? 1 : 0)));
    Write(path("twin.csv"), text.toUtf8());
    const Ran twin = Plan({path("twin.csv")});
    ASSERT_EQ(twin.exitCode, 1) << twin.errors.toStdString();
    for (const QString& file : {path("lo/unicode.txt"), path("big.txt")}) {
        SCOPED_TRACE(file.toStdString());
        const Ran ran = Plan({file});
        EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();
        EXPECT_EQ(ran.output, twin.output);
        EXPECT_TRUE(ran.errors.contains(u"第 3 行：缩率：“1x”不是数字"))
            << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].mid(7, 4), (QStringList{"东方织造", "464", "4", "927"}));
    }
}

// A float cell of an .ods shows what its data style says, through a named parent style or
// as its column's default (the last column's) too, its days counted from the table's null date; no
// program here writes these, so the workbook is a few lines of XML.
TEST_F(Program, ods_float_cells_are_what_their_data_styles_show) {
    const QString python = Python();
    if (python.isEmpty()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
            FAIL() << "the test command installs python3-openpyxl";
        }
        GTEST_SKIP() << "python3 is not installed";
    }
    const char* const kOds = R"py(
import sys, zipfile
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"')
null_date = sys.argv[2]
def text(t): return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % t
def num(v, style=None):
    s = ' table:style-name="%s"' % style if style else ""
    return '<table:table-cell%s office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>' % (s, v, v)
def row(cells): return "<table:table-row>" + "".join(cells) + "</table:table-row>"
header = row([text(t) for t in ["length", "loss", "take_up", "elastic", "circumference", "beams",
                                "交期", "下单", "时刻", "完成"]])
job = row([num(1000), num(0.03, "pct"), num(1.2), num(1.5), num(0.5), num(4),
           num(46143, "day"), num(46143.5625, "stamp"), num(0.5625, "clock"), num(1)])
styles = ('<office:document-styles %s><office:styles>'
          '<number:percentage-style style:name="P"><number:number/><number:text>%%</number:text>'
          '</number:percentage-style>'
          '<style:style style:name="Percent" style:family="table-cell" style:data-style-name="P"/>'
          '</office:styles></office:document-styles>' % ns)
content = ('<office:document-content %s><office:automatic-styles>'
           '<number:date-style style:name="D"><number:year/><number:text>-</number:text>'
           '<number:month/></number:date-style>'
           '<number:date-style style:name="DT"><number:year/><number:hours/></number:date-style>'
           '<number:time-style style:name="T"><number:hours/></number:time-style>'
           '<number:boolean-style style:name="B"><number:boolean/></number:boolean-style>'
           '<style:style style:name="pct" style:family="table-cell" style:parent-style-name="Percent"/>'
           '<style:style style:name="day" style:family="table-cell" style:data-style-name="D"/>'
           '<style:style style:name="stamp" style:family="table-cell" style:data-style-name="DT"/>'
           '<style:style style:name="clock" style:family="table-cell" style:data-style-name="T"/>'
           '<style:style style:name="yes" style:family="table-cell" style:data-style-name="B"/>'
           '</office:automatic-styles><office:body><office:spreadsheet>'
           '<table:calculation-settings><table:null-date table:date-value="%s"/>'
           '</table:calculation-settings>'
           '<table:table table:name="jobs"><table:table-column table:number-columns-repeated="9"/>'
           '<table:table-column table:default-cell-style-name="yes"/>'
           '%s%s</table:table></office:spreadsheet></office:body></office:document-content>'
           % (ns, null_date, header, job))
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("styles.xml", styles)
    z.writestr("content.xml", content)
)py";
    const struct {
        const char* nullDate;
        QStringList dates;  // 交期, 下单
    } cases[] = {
        {"1899-12-30", {"2026-05-01", "2026-05-01 13:30:00"}},
        {"1904-01-01", {"2030-05-02", "2030-05-02 13:30:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nullDate);
        ASSERT_TRUE(RunPython(python, kOds, {path("styles.ods"), QString::fromLatin1(c.nullDate)}));
        const Ran ran = Plan({path("styles.ods")});
        EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
        const auto records = ReadRecords(ran.output);
        ASSERT_EQ(records.size(), 2u);
        // The loss in a percentage style through its parent is a loss of 3.
        EXPECT_EQ(records[1].mid(1, 1), QStringList{"3%"});
        EXPECT_EQ(records[1].mid(5, 5),
                  (QStringList{"4", c.dates[0], c.dates[1], "13:30:00", "TRUE"}));
        EXPECT_EQ(records[1].mid(10, 3), (QStringList{"464", "4", "927"}));
    }
}

// Strict Open XML may keep a date as an ISO text (t="d"); no program here writes it, so the
// workbook is a few lines of XML: a date at midnight, with and without a date style, and a
// date and time.
TEST_F(Program, strict_open_xml_dates_read_as_their_transitional_twins) {
    const QString python = Python();
    if (python.isEmpty()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
            FAIL() << "the test command installs python3-openpyxl";
        }
        GTEST_SKIP() << "python3 is not installed";
    }
    const char* const kStrict = R"py(
import sys, zipfile
ns = 'xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main"'
rel = "http://purl.oclc.org/ooxml/officeDocument/relationships"
cells = lambda r, values: '<row r="%d">' % r + "".join(values) + "</row>"
inline = lambda ref, t: '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, t)
date = lambda ref, v, s="": '<c r="%s" t="d"%s><v>%s</v></c>' % (ref, s, v)
number = lambda ref, v: '<c r="%s"><v>%s</v></c>' % (ref, v)
header = [inline(c + "1", n) for c, n in zip("ABCDEFGHI", ["length", "loss", "take_up",
          "elastic", "circumference", "beams", "交期", "到货", "下单"])]
job = [number(c + "2", v) for c, v in zip("ABCDEF", [1000, 3, 1.2, 1.5, 0.5, 4])] + [
    date("G2", "2026-05-01T00:00:00"), date("H2", "2026-05-01T00:00:00", ' s="1"'),
    date("I2", "2026-04-20T13:30:00")]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("_rels/.rels", '<Relationships><Relationship Id="r1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr("xl/workbook.xml", '<workbook %s xmlns:r="%s" conformance="strict"><sheets>'
               '<sheet name="jobs" sheetId="1" r:id="r1"/></sheets></workbook>' % (ns, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="r1" '
               'Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="r2" '
               'Type="%s/styles" Target="styles.xml"/></Relationships>' % (rel, rel))
    z.writestr("xl/styles.xml", '<styleSheet %s><numFmts count="1"><numFmt numFmtId="164" '
               'formatCode="yyyy-mm-dd"/></numFmts><cellXfs count="2"><xf numFmtId="0"/>'
               '<xf numFmtId="164"/></cellXfs></styleSheet>' % ns)
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData>%s%s</sheetData>'
               '</worksheet>' % (ns, cells(1, header), cells(2, job)))
)py";
    ASSERT_TRUE(RunPython(python, kStrict, {path("strict.xlsx")}));
    for (const char* output : {"out.csv", "out.xlsx"}) {
        SCOPED_TRACE(output);
        const Ran ran = Plan({path("strict.xlsx"), "-o", path(output)});
        EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
        const auto read = QByteArray(output).endsWith("csv")
                              ? ReadRecords(Contents(path(output)))
                              : ReadRecords(Plan({path(output)}).output);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].mid(6, 6), (QStringList{"2026-05-01", "2026-05-01", "2026-04-20 13:30:00",
                                                  "464", "4", "927"}));
    }
}

// Files made to exhaust the reader end at once, saying why; a lone far cell is no hang.
TEST_F(Program, hostile_workbooks_are_refused_or_read_in_bounds) {
    const QString python = Python();
    if (python.isEmpty()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_OFFICE")) {
            FAIL() << "the test command installs python3-openpyxl";
        }
        GTEST_SKIP() << "python3 is not installed";
    }
    const char* const kMake = R"py(
import sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
head = '<worksheet %s><sheetData><row r="1">' % ns + "".join(
    '<c r="%s1" t="inlineStr"><is><t>%s</t></is></c>' % (c, n)
    for c, n in zip("ABCDEF", ["length", "loss", "take_up", "elastic", "circumference", "beams"])
) + '</row><row r="2"><c r="A2"><v>1000</v></c></row>'
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("_rels/.rels", '<Relationships><Relationship Id="r1" Type="%s/officeDocument" '
               'Target="/xl/workbook.xml"/></Relationships>' % rel)
    z.writestr("xl/workbook.xml", '<workbook %s xmlns:r="%s"><sheets><sheet name="s" '
               'sheetId="1" r:id="r1"/></sheets></workbook>' % (ns, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="r1" '
               'Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="r2" '
               'Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (rel, rel))
    z.writestr("xl/sharedStrings.xml", '<sst %s><si><t>x</t></si></sst>' % ns)
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        f.write(head.encode())
        if kind == "bomb":  # 1 MB that inflates to 1 GiB
            for _ in range(1024):
                f.write(b" " * (1 << 20))
        elif kind == "far":
            f.write(b'<row r="1048576"><c r="XFD1048576" s="1"/></row>')
        elif kind == "index":
            f.write(b'<row r="3"><c r="A3" t="s"><v>7</v></c></row>')
        f.write(b"</sheetData></worksheet>")
)py";
    const struct {
        const char* kind;
        int exitCode;
        const char* said;
    } cases[] = {
        {"bomb", 65, "“xl/worksheets/sheet1.xml”中有一段超过 16 MB 的内容"},
        {"far", 0, ""},
        {"index", 65, "第 3 行的单元格引用了不存在的共享字符串 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString file = path(QString::fromLatin1(c.kind) + ".xlsx");
        ASSERT_TRUE(RunPython(python, kMake, {QString::fromLatin1(c.kind), file}));
        const Ran ran = Plan({file});
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QString::fromUtf8(c.said))) << ran.errors.toStdString();
        if (c.exitCode == 0) {
            // Only cells with values count: the formatted far cell adds no row and no column.
            EXPECT_EQ(ReadRecords(ran.output).size(), 2u);
            EXPECT_LT(ran.output.size(), 1000);
        }
    }
}

// A file is what its bytes say, whatever its name.
TEST_F(Program, files_are_told_by_their_bytes_and_csv_by_its_separator) {
    Write(path("scan.csv"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
    Write(path("text.xlsx"), "length,loss\n100,5\n");
    Write(path("empty.csv"), "");
    Write(path("flat.xml"),
          "<?xml version=\"1.0\"?>\n<office:document "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">");
    Write(path("excel2003.xls"),
          "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n<Workbook "
          "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">");
    Write(path("page.xls"), "\xEF\xBB\xBF<!DOCTYPE html>\n<html><table><tr><td>\"x\"</td>");
    Write(path("semicolon.csv"),
          "订单号;目标织带长度;正常损耗;缩率;松紧带开度;整经机压轮周长;设定盘头数\n"
          "A-1;1000;3;1.2;1.5;0.5;4\n");
    const struct {
        const char* file;
        int exitCode;
        const char* said;
    } cases[] = {
        {"scan.csv", 65, "不是表格文件（看起来是PDF 文档）"},
        {"text.xlsx", 65, "扩展名是 .xlsx，但内容是文字，不是工作簿"},
        // Sheets saved as markup are read as what they are, whatever their names: these end
        // early, or hold no header.
        {"flat.xml", 65, "flat.xml：“flat.xml”不完整"},
        {"excel2003.xls", 65, "excel2003.xls：“excel2003.xls”不完整"},
        {"page.xls", 65, "page.xls 前 1 行中没有表头"},
        {"semicolon.csv", 0, ""},
        {"empty.csv", 65, "empty.csv 表格是空的，没有可以读取的行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Ran ran = Plan({path(QString::fromLatin1(c.file))});
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QString::fromUtf8(c.said))) << ran.errors.toStdString();
    }
    // A sheet refused is refused before anything is written, and markup from a pipe too.
    Write(path("out.csv"), "old contents");
    EXPECT_EQ(Plan({path("page.xls"), "-o", path("out.csv")}).exitCode, 65);
    EXPECT_EQ(Contents(path("out.csv")), "old contents");
    const Ran piped = Plan({"-"}, Contents(path("excel2003.xls")));
    EXPECT_EQ(piped.exitCode, 65);
    EXPECT_TRUE(piped.errors.contains(QString::fromUtf8("标准输入：从管道只能读取 CSV")))
        << piped.errors.toStdString();
    const auto records = ReadRecords(Plan({path("semicolon.csv")}).output);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].mid(7, 3), (QStringList{"464", "4", "927"}));
    // The sheet read from a pipe is read the same.
    EXPECT_EQ(ReadRecords(Plan({"-"}, Contents(path("semicolon.csv"))).output), records);
}

}  // namespace
}  // namespace vantrel::plan
