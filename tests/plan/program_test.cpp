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

#include <gtest/gtest.h>

#include "csv_records.h"

namespace vantrel::plan {
namespace {

struct Ran {
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

Ran Plan(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    program.setProcessEnvironment(env);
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
    // Converts `from` into `format` (an extension, with LibreOffice's filter options) in `to`.
    bool convert(const QString& from, const QString& format, const QString& to) {
        QProcess soffice;
        soffice.start(office, {QStringLiteral("-env:UserInstallation=file://") + path("profile"),
                               "--headless", "--norestore", "--infilter=CSV:44,34,76,1",
                               "--convert-to", format, "--outdir", to, from});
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
    for (const char* wanted :
         {"华联织带", "东方, 织造", " 464 ", "计数器 927", "计数器 无结果", "“1x”"}) {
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

}  // namespace
}  // namespace vantrel::plan
