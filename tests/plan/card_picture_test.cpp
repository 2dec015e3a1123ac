// The sample page of job cards drawn into a PDF by the Qt binding and seen as pdftoppm shows
// it at 100 dpi: every part of every card inks its own box. With VANTREL_PICTURE_DIR the
// picture and its ink boxes (qt-cards.png, qt-cards.ink) are left there, for the Win32
// binding's picture of the same page to be held against.
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>

#include "platform/qt/card_pdf.h"
#include "sample_cards.h"

namespace vantrel {
namespace {

TEST(CardPicture, sample_page_inks_every_part_of_every_card) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "card_picture_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_FALSE(platform::CardFamilies().isEmpty()) << "no face for Chinese";
    QTemporaryDir dir;
    const QString pdfName = dir.filePath(QStringLiteral("cards.pdf"));
    const std::vector<plan::Card> cards = test::SampleCards();
    platform::Page page;
    {
        const int fd = ::open(pdfName.toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        platform::CardPdf pdf(fd, QStringLiteral("整经任务卡"), QStringLiteral("test"));
        page = plan::CardPage(cards, pdf);
        ASSERT_TRUE(pdf.draw(page));
        EXPECT_EQ(pdf.finish().fault, platform::PdfEnd::Fault::None);
        ::close(fd);
    }
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {"-r", "100", "-gray", "-singlefile", "-png", pdfName,
                                              dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage picture(dir.filePath(QStringLiteral("page.png")));
    ASSERT_EQ(picture.size(), QSize(827, 1170));
    const std::vector<test::Ink> inks =
        test::InkOf(page, 100, picture.width(), picture.height(),
                    [&](int x, int y) { return qGray(picture.pixel(x, y)) < 160; });
    for (const test::Ink& ink : inks) {
        const bool none = ink.part == 3 && cards[ink.card].notes.empty();
        EXPECT_EQ(ink.left < 0, none) << "card " << ink.card << " part " << ink.part;
    }
    if (const char* out = std::getenv("VANTREL_PICTURE_DIR")) {
        picture.save(QString::fromLocal8Bit(out) + QStringLiteral("/qt-cards.png"));
        std::ofstream(std::string(out) + "/qt-cards.ink") << test::InkText(inks);
    }
}

}  // namespace
}  // namespace vantrel
