// The sample page of job cards drawn by the GDI binding on a bitmap at 100 dpi: every part
// of every card inks its own box, and, where the Qt binding's picture of the same page was
// left in VANTREL_PICTURE_DIR (qt-cards.ink), each part's ink box lies where Qt's does,
// within a few pixels (the faces and their hinting differ, not the layout).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32_card_drawing.h"
#include "sample_cards.h"

namespace vantrel {
namespace {

constexpr double kDpi = 100;
// pdftoppm's picture of the Qt binding's A4 page (842 points high) at 100 dpi.
constexpr int kWidth = 827;
constexpr int kHeight = 1170;

struct Picture {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    std::uint32_t* pixels = nullptr;
    Picture() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<std::uint32_t*>(bits);
        SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    }
    ~Picture() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    bool dark(int x, int y) const {
        const std::uint32_t p = pixels[y * kWidth + x];
        return ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3 < 160;
    }
    void save(const std::string& path) const {
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = kWidth;
        header.biHeight = -kHeight;
        header.biPlanes = 1;
        header.biBitCount = 32;
        const DWORD size = kWidth * kHeight * 4;
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + size;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(pixels), size);
    }
};

std::string PictureDir() {
    const char* dir = std::getenv("VANTREL_PICTURE_DIR");
    return dir != nullptr ? dir : "";
}

TEST(CardDrawing, sample_page_inks_every_part_where_the_qt_pdf_does) {
    const std::wstring face = platform::CardFace();
    ASSERT_FALSE(face.empty()) << "no face with Chinese characters";
    std::printf("drawn in %ls\n", face.c_str());
    Picture picture;
    platform::GdiPages pages(picture.dc, kDpi, POINT{0, 0}, false);
    const std::vector<plan::Card> cards = test::SampleCards();
    const platform::Page page = plan::CardPage(cards, pages);
    ASSERT_TRUE(pages.draw(page));
    GdiFlush();
    const std::vector<test::Ink> inks =
        test::InkOf(page, kDpi, kWidth, kHeight, [&](int x, int y) { return picture.dark(x, y); });
    for (const test::Ink& ink : inks) {
        const bool none = ink.part == 3 && cards[ink.card].notes.empty();
        EXPECT_EQ(ink.left < 0, none) << "card " << ink.card << " part " << ink.part;
    }
    const std::string dir = PictureDir();
    if (dir.empty()) {
        return;
    }
    picture.save(dir + "/win32-cards.bmp");
    std::ofstream(dir + "/win32-cards.ink") << test::InkText(inks);
    std::ifstream qtFile(dir + "/qt-cards.ink");
    if (!qtFile) {
        return;
    }
    std::stringstream qtText;
    qtText << qtFile.rdbuf();
    const std::vector<test::Ink> qt = test::ReadInk(qtText.str());
    ASSERT_EQ(qt.size(), inks.size());
    constexpr int kTolerance = 4;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        const test::Ink& ours = inks[i];
        const test::Ink& theirs = qt[i];
        SCOPED_TRACE("card " + std::to_string(ours.card) + " part " + std::to_string(ours.part));
        EXPECT_NEAR(ours.left, theirs.left, kTolerance);
        EXPECT_NEAR(ours.top, theirs.top, kTolerance);
        EXPECT_NEAR(ours.right, theirs.right, kTolerance);
        EXPECT_NEAR(ours.bottom, theirs.bottom, kTolerance);
    }
}

}  // namespace
}  // namespace vantrel
