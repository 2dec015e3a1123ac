// vantrel-plan --print-cards for real: to the private CUPS queue the test command makes (a
// PDF file per job), as the default printer and by name; and the refusals when the printer
// named is not there or there is no print server at all.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The -1 stays when the program did not finish in time. The tests here expect 1, 69 or 2, so such
// a run fails the check of its exit status.
struct Ran {
    int exitCode = -1;
    QString errors;
};

// Runs the program and waits for it. `settings` ("NAME=value") go in after ASAN_OPTIONS, so one of
// them may replace that too. Leak checking is off because a leak report would change the exit
// status and the errors compared.
Ran Plan(const QStringList& arguments, const QStringList& settings = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const QString& setting : settings) {
        // The name ends at the first "=" and the value is the rest, so "A=b=c" sets A to "b=c".
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    QProcess plan;
    plan.setProcessEnvironment(env);
    plan.start(QStringLiteral(VANTREL_PLAN), arguments);
    // After two minutes the caller gets the default Ran; the QProcess going out of scope kills a
    // program still running.
    if (!plan.waitForFinished(120'000)) {
        return {};
    }
    return {plan.exitCode(), QString::fromUtf8(plan.readAllStandardError())};
}

// The first job the queue kept after `before` jobs, or empty when none came in time.
QString WaitForJob(const QString& folder, qsizetype before) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60'000) {
        const QStringList jobs = QDir(folder).entryList({QStringLiteral("job-*.pdf")});
        // entryList sorts by name, so `last` is the new job only while later jobs get names that
        // sort later.
        if (jobs.size() > before) {
            return QDir(folder).filePath(jobs.last());
        }
        QThread::msleep(100);
    }
    return {};
}

// Gives empty text when pdftotext cannot be run, which fails the `contains` checks of the caller
// and shows nothing in their message.
QString TextOf(const QString& pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished(60'000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

TEST(PrintCards, cards_go_to_the_default_printer_or_the_one_named) {
    const QString folder = qEnvironmentVariable("VANTREL_TEST_PRINT_DIR");
    const QString queue = qEnvironmentVariable("VANTREL_TEST_PRINT_QUEUE");
    if (folder.isEmpty() || queue.isEmpty()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_PRINTER")) {
            FAIL() << "the test command set up a print queue, but did not name it";
        }
        GTEST_SKIP() << "no private print queue (the test command makes one as root)";
    }
    // The empty list adds no option and so tries the default printer; the second names the queue.
    const QStringList printers[] = {{}, {QStringLiteral("--printer"), queue}};
    for (const QStringList& printer : printers) {
        SCOPED_TRACE(printer.join(u' ').toStdString());
        // Counted before each run: otherwise the job printed by the first pass would satisfy the
        // wait of the second.
        const qsizetype before = QDir(folder).entryList({QStringLiteral("job-*.pdf")}).size();
        const Ran ran = Plan(QStringList{QStringLiteral(VANTREL_PLAN_EXAMPLE), "-o",
                                         QDir::temp().filePath(QStringLiteral("vantrel-print.csv")),
                                         "--print-cards"} +
                             printer);
        EXPECT_EQ(ran.exitCode, 1) << ran.errors.toStdString();  // the sample's one bad row
        const QString job = WaitForJob(folder, before);
        ASSERT_FALSE(job.isEmpty()) << "no job reached the queue";
        const QString text = TextOf(job);
        EXPECT_TRUE(text.contains(QStringLiteral("A-1001"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("计数器"))) << text.toStdString();
    }
    QDir::temp().remove(QStringLiteral("vantrel-print.csv"));
}

TEST(PrintCards, a_printer_not_there_or_no_print_server_ends_with_69_and_says_why) {
    const QString out = QDir::temp().filePath(QStringLiteral("vantrel-noprint.csv"));
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList settings;
        const char* says;
    };
    const Case cases[] = {
        {"no_print_server",
         {"--print-cards"},
         {QStringLiteral("CUPS_SERVER=/nonexistent/vantrel-no-printer.sock")},
         "vantrel-plan：无法打印：无法连接打印服务。"},
        {"no_such_printer",
         {"--print-cards", "--printer", "vantrel-no-such-printer"},
         {},
         "vantrel-plan：无法打印：打印服务中没有名为“vantrel-no-such-printer”的打印机。"},
    };
    for (const Case& c : cases) {
        // Empty `settings` mark the case that needs a print server to answer; the other points
        // CUPS_SERVER at a socket that does not exist and runs anywhere.
        if (qEnvironmentVariableIsEmpty("VANTREL_TEST_PRINT_DIR") && c.settings.isEmpty()) {
            continue;  // without a print server of the test's own, which printers exist is not
                       // known
        }
        const Ran ran = Plan(
            QStringList{QStringLiteral(VANTREL_PLAN_EXAMPLE), "-o", out} + c.arguments, c.settings);
        EXPECT_EQ(ran.exitCode, 69) << c.name;
        EXPECT_TRUE(ran.errors.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << ran.errors.toStdString();
        EXPECT_TRUE(QFile::exists(out)) << c.name << ": the rows are still written";
        // Removed so that the next case cannot pass the check above on this one's file.
        QFile::remove(out);
    }
}

TEST(PrintCards, printer_without_print_cards_is_a_usage_error) {
    // Status 2, not 69: the refusal is for how the program is called, not for want of a printer.
    const Ran ran = Plan({QStringLiteral(VANTREL_PLAN_EXAMPLE), "--printer", "office"});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_TRUE(ran.errors.contains(QStringLiteral("--printer 只能与 --print-cards 一起使用")))
        << ran.errors.toStdString();
}

}  // namespace
}  // namespace vantrel
