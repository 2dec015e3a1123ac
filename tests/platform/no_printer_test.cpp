// Printing with no print server to reach: the desktop's print dialog opens instead, with the
// window's page; printed to a PDF file, the page is the window at its size, and cancelled,
// nothing happens. The test runs against a print server that does not exist.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "modal_answer.h"
#include "printed_page.h"
#include "real_desktop_window.h"

namespace vantrel::testing {
namespace {

class NoPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        // The dialog offers a file in the home folder to print to.
        qputenv("HOME", QFile::encodeName(home.path()));
    }
    void TearDown() override { qputenv("HOME", savedHome); }

    QTemporaryDir home;
    QByteArray savedHome;
};

TEST_F(NoPrinter, cancelling_the_print_dialog_prints_and_says_nothing) {
    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    ModalAnswer<QPrintDialog> cancel(
        [](QPrintDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    window.entry("dy")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancel.answered(); }, 10'000))
        << "the print dialog did not open";
    QTest::qWait(200);
    EXPECT_EQ(window.recorder.take(), std::vector<DesktopCall>{});
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    EXPECT_EQ(window.form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), "100");
    EXPECT_TRUE(window.form.isVisible());
}

TEST_F(NoPrinter, print_dialog_prints_the_window_to_a_pdf_file_at_its_size) {
    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // results in red
    QString destination;
    const QString chosen = home.filePath(QStringLiteral("warping-job.pdf"));
    ModalAnswer<QPrintDialog> print([&](QPrintDialog& dialog) {
        if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"))) {
            destination = printers->currentText();
        }
        // The user names the file, then presses Enter.
        if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
            file->setFocus();
            QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(file, chosen);
        }
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    ModalAnswer unexpected(
        [](QMessageBox& box) {
            ADD_FAILURE() << "a box: " << box.text().toStdString();
            box.reject();
        },
        15'000);
    window.entry("dy")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return print.answered(); }, 10'000))
        << "the print dialog did not open";
    EXPECT_TRUE(destination.contains(u"PDF")) << destination.toStdString();
    const QString pdf = WaitForPdf(home.path(), 10'000);
    ASSERT_EQ(pdf, chosen) << "the PDF is not where the user said";
    EXPECT_EQ(window.recorder.take(), std::vector<DesktopCall>{});

    const QImage page = Render(pdf, 96);
    const QRect ink = InkBox(page);
    EXPECT_NEAR(ink.width(), 574, 3) << "the window's size on paper";
    EXPECT_NEAR(ink.height(), 332, 3);
    EXPECT_NEAR(ink.left(), page.width() - 1 - ink.right(), 3) << "centred across the page";
    EXPECT_LT(ink.top(), 96) << "at the top of the page";
}

}  // namespace
}  // namespace vantrel::testing
