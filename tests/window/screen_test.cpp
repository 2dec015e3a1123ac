// The window as a real X server shows it: drawn by the xcb platform, grabbed from the screen.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "main_form_fixture.h"

namespace vantrel::testing {
namespace {

class OnScreen : public MainFormTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (DISPLAY); runs under Xvfb in the test command";
        }
        MainFormTest::SetUp();
    }

    QImage grabClient() {
        QApplication::processEvents();
        QTest::qWait(200);  // let the X server finish drawing
        QWidget& client = form->clientArea();
        const QPoint origin = client.mapToGlobal(QPoint(0, 0));
        return form->screen()
            ->grabWindow(0, origin.x(), origin.y(), client.width(), client.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Pixels of pure red inside a control's box.
    static int RedPixels(const QImage& image, const QRect& box) {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        }
        return count;
    }

    QRect box(const char* name) const {
        return form->findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    }
};

TEST_F(OnScreen, shows_picture_fields_and_red_results) {
    press(Qt::Key_Return);
    const QImage shot = grabClient();
    shot.save(QStringLiteral("vantrel-window.png"));
    ASSERT_EQ(shot.size(), QSize(574, 332));

    // The picture unscaled at the top-left: its pixels, where nothing covers them.
    const QImage picture =
        QImage(QStringLiteral(":/vantrel/background.png")).convertToFormat(QImage::Format_RGB32);
    for (const QPoint p : {QPoint(5, 5), QPoint(100, 150), QPoint(30, 270), QPoint(220, 40)}) {
        const QColor want = picture.pixelColor(p);
        const QColor got = shot.pixelColor(p);
        EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                      std::abs(want.blue() - got.blue()),
                  12)
            << "at " << p.x() << "," << p.y();
        EXPECT_GT(got.blue(), got.red()) << "light blue at " << p.x() << "," << p.y();
    }
    // Right of the picture, the button face.
    const QColor face = form->clientArea().palette().color(QPalette::Button);
    EXPECT_EQ(shot.pixelColor(240, 60).rgb(), face.rgb());

    // Red results where the table puts them; the counter setting is not red.
    EXPECT_GT(RedPixels(shot, box("Text8")), 10);
    EXPECT_GT(RedPixels(shot, box("TxtContent")), 5);
    EXPECT_GT(RedPixels(shot, box("Label13")), 30);
    EXPECT_EQ(RedPixels(shot, box("Text11")), 0);
    EXPECT_EQ(RedPixels(shot, box("Text1")), 0);
}

}  // namespace
}  // namespace vantrel::testing
