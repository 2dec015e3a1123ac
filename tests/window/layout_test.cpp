// The window against its layout table, transcribed here on its own so that a slip in the
// code's table shows: kinds, places, texts, fonts, colours, tooltips, stacking, and whether
// every caption fits its box in the font actually used.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMenuBar>
#include <QPainterPath>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>

#include <cstdlib>
#include <fstream>
#include <map>

#include "calc/input_field.h"
#include "calc/number_text.h"
#include "client_picture.h"
#include "main_form_fixture.h"
#include "platform/qt/fonts.h"
#include "platform/qt/group_frame.h"
#include "platform/qt/pictures.h"
#include "platform/qt/static_label.h"
#include "platform/qt/text.h"
#include "settings/settings.h"

namespace vantrel::testing {
namespace {

using platform::ToQString;
using platform::ToView;

enum class Is { Input, Output, Button, Label, Frame };
enum class Ink { Default, Red, Highlight, GrayText, ButtonShadow };

struct Row {
    const char* name;
    Is kind;
    int left, top, width, height;  // twips
    QString text;
    Qt::Alignment alignment;
    bool boldSong;
    Ink ink;
    bool opaque;  // labels: filled with the button face; outputs: on the button face
    const char* tooltip;
};

constexpr Qt::Alignment L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;

const QString kSupportLine = QStringLiteral("技术支持:Orlimo        E-mail:") +
                             ToQString(settings::SupportEmail) + QStringLiteral("       QQ:") +
                             ToQString(settings::ImContactNumber);

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"Text1", Is::Input, 5190, 225, 1365, 315, "100", R, false, Ink::Default, false,
         "织带总长度"},
        {"Text2", Is::Input, 5190, 690, 1365, 315, "5", R, false, Ink::Default, false, "损耗率"},
        {"Text3", Is::Input, 5190, 1150, 1365, 315, "1", R, false, Ink::Default, false, "缩率"},
        {"Text4", Is::Input, 5190, 1590, 1365, 315, "1", R, false, Ink::Default, false, "收缩情况"},
        {"Text5", Is::Input, 5190, 2055, 1365, 315, "1", R, false, Ink::Default, false, "压轮周长"},
        {"Text9", Is::Input, 5190, 2520, 1365, 315, "1", R, false, Ink::Default, false, "设定个数"},
        {"Text8", Is::Output, 4680, 3480, 975, 315, "", C, true, Ink::Red, true, "拉线长度"},
        {"TxtContent", Is::Output, 7010, 3480, 705, 315, "", C, true, Ink::Red, true, "盘头数"},
        {"Text11", Is::Output, 6000, 3960, 1215, 315, "", C, true, Ink::Default, true,
         "经纱机计数器设定值"},
        {"Command2", Is::Button, 5340, 2985, 960, 285, "清除", C, false, Ink::Default, false,
         "清除重填"},
        {"Command1", Is::Button, 6555, 2985, 1005, 285, "计算", C, false, Ink::Default, false,
         "点击计算"},
        {"Label1", Is::Label, 3930, 300, 1275, 315, "目标织带长度", L, false, Ink::Default, true,
         ""},
        {"Label2", Is::Label, 4275, 750, 915, 315, "正常损耗", L, false, Ink::Default, true, ""},
        {"Label3", Is::Label, 4635, 1200, 555, 315, "缩率", L, false, Ink::Default, true, ""},
        {"Label4", Is::Label, 4095, 1650, 915, 315, "松紧带开度", L, false, Ink::Default, true, ""},
        {"Label5", Is::Label, 3765, 2100, 1260, 180, "整经机压轮周长", L, false, Ink::Default, true,
         ""},
        {"Label14", Is::Label, 4100, 2595, 1095, 255, "设定盘头数", L, false, Ink::Default, true,
         ""},
        {"Label19", Is::Label, 6680, 300, 255, 375, "米", L, false, Ink::Default, true, ""},
        {"Label9", Is::Label, 6705, 750, 810, 270, "%", L, false, Ink::Default, true, ""},
        {"Label10", Is::Label, 6680, 1200, 765, 255, "倍", L, false, Ink::Default, true, ""},
        {"Label11", Is::Label, 6680, 1650, 765, 315, "倍", L, false, Ink::Default, true, ""},
        {"Label20", Is::Label, 6680, 2100, 495, 375, "米", L, false, Ink::Default, true, ""},
        {"Label17", Is::Label, 6680, 2595, 375, 375, "个", L, false, Ink::Default, true, ""},
        {"Label8", Is::Label, 3480, 3525, 5175, 255, "所需纱线长度          米/个，共需要", L, true,
         Ink::Default, true, ""},
        {"Label7", Is::Label, 7720, 3525, 855, 255, "个盘头", L, true, Ink::Default, true, ""},
        {"Label13", Is::Label, 4200, 4005, 2055, 375, "并且计数器设定值为", L, true, Ink::Red, true,
         ""},
        {"Label16", Is::Label, 1440, 120, 2235, 255, ToQString(settings::HomePageUrl), L, false,
         Ink::Highlight, false, ""},
        {"Label18", Is::Label, 480, 3840, 2655, 615, "普及织带知识，传播织带技术", L, false,
         Ink::Highlight, false, ""},
        {"Label12", Is::Label, 6360, 30, 2160, 180, ToQString(settings::NoticeText), L, false,
         Ink::GrayText, false, ""},
        {"Frame1", Is::Frame, -30, 4200, 8955, 810, "MADE OF CHINA", L, false, Ink::ButtonShadow,
         true, ""},
        {"Label6", Is::Label, 285, 375, 8220, 345, kSupportLine, L, false, Ink::ButtonShadow, true,
         ""},
    };
    return rows;
}

int Px(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}
QRect Box(const Row& r) {
    return {Px(r.left), Px(r.top), Px(r.width), Px(r.height)};
}

class Layout : public MainFormTest {
protected:
    QWidget& control(const char* name) const {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return *w;
    }
    QColor expectedInk(Ink ink, const QWidget& w, QPalette::ColorRole textRole) const {
        const QPalette& p = w.parentWidget()->palette();
        switch (ink) {
            case Ink::Red:
                return QColor(255, 0, 0);
            case Ink::Highlight:
                return p.color(QPalette::Highlight);
            case Ink::GrayText:
                return p.color(QPalette::Disabled, QPalette::WindowText);
            case Ink::ButtonShadow:
                return p.color(QPalette::Dark);
            case Ink::Default:
                break;
        }
        return p.color(textRole);
    }
    QString captionOf(const QWidget& w) const {
        if (auto* label = qobject_cast<const platform::StaticLabel*>(&w)) {
            return label->text();
        }
        if (auto* frame = qobject_cast<const platform::GroupFrame*>(&w)) {
            return frame->caption();
        }
        if (auto* button = qobject_cast<const QPushButton*>(&w)) {
            return button->text();
        }
        return static_cast<const QLineEdit&>(w).text();
    }
};

TEST_F(Layout, window_has_fixed_client_area_title_and_buttons) {
    QWidget& client = form->clientArea();
    EXPECT_EQ(client.size(), QSize(574, 332));
    EXPECT_EQ(client.mapTo(form.get(), QPoint(0, 0)).y(), form->menuBar()->height())
        << "the client area lies right below the menu bar";
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "not resizable";
    EXPECT_EQ(form->size().width(), 574);
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Vantrel正式版 - ") + ToQString(settings::HomePageUrl));
    EXPECT_FALSE(form->windowIcon().isNull());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Centred along each side of the screen it fits in; on one it does not fit, kept from
    // the top or left edge, so that the title bar and the menus stay in reach. Offscreen, the
    // frame is known only once shown: give or take its width. (The placement under a real
    // window manager is checked from the X server.)
    const QRect screen = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    const QMargins margins = form->windowHandle()->frameMargins();
    const int slack =
        std::max({margins.left(), margins.right(), margins.top(), margins.bottom()}) + 1;
    auto placed = [slack](int start, int length, int screenStart, int screenLength) {
        return length <= screenLength
                   ? std::abs(2 * start + length - 2 * screenStart - screenLength) <= 2 * slack
                   : start >= screenStart && start <= screenStart + slack;
    };
    EXPECT_TRUE(placed(frame.left(), frame.width(), screen.left(), screen.width()))
        << frame.left() << "+" << frame.width() << " on " << screen.width();
    EXPECT_TRUE(placed(frame.top(), frame.height(), screen.top(), screen.height()))
        << frame.top() << "+" << frame.height() << " on " << screen.height();
}

TEST_F(Layout, every_control_matches_its_row) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        QWidget& w = control(row.name);
        EXPECT_EQ(w.geometry(), Box(row));
        EXPECT_EQ(captionOf(w), row.text);
        EXPECT_EQ(w.toolTip(), QString::fromUtf8(row.tooltip));
        EXPECT_EQ(w.font().bold(), row.boldSong);
        EXPECT_EQ(QFontInfo(w.font()).pointSize(), 9);
        switch (row.kind) {
            case Is::Input:
            case Is::Output: {
                auto* field = qobject_cast<QLineEdit*>(&w);
                ASSERT_NE(field, nullptr);
                EXPECT_EQ(field->isReadOnly(), row.kind == Is::Output);
                EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, row.alignment);
                EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus);
                EXPECT_EQ(w.palette().color(QPalette::Text),
                          expectedInk(row.ink, w, QPalette::Text));
                const QColor base = w.palette().color(QPalette::Base);
                if (row.opaque) {
                    EXPECT_EQ(base, w.parentWidget()->palette().color(QPalette::Button));
                } else {
                    EXPECT_EQ(base, w.parentWidget()->palette().color(QPalette::Base));
                }
                break;
            }
            case Is::Button:
                ASSERT_NE(qobject_cast<QPushButton*>(&w), nullptr);
                break;
            case Is::Label: {
                auto* label = qobject_cast<platform::StaticLabel*>(&w);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->isOpaque(), row.opaque);
                EXPECT_EQ(w.focusPolicy(), Qt::NoFocus);
                EXPECT_EQ(w.palette().color(QPalette::WindowText),
                          expectedInk(row.ink, w, QPalette::WindowText));
                break;
            }
            case Is::Frame:
                ASSERT_NE(qobject_cast<platform::GroupFrame*>(&w), nullptr);
                EXPECT_EQ(w.focusPolicy(), Qt::NoFocus);
                EXPECT_EQ(w.palette().color(QPalette::WindowText),
                          expectedInk(row.ink, w, QPalette::WindowText));
                break;
        }
    }
    EXPECT_EQ(control("Label6").parentWidget(), &control("Frame1"));
}

TEST_F(Layout, buttons_hold_the_default_and_cancel_roles) {
    auto& calculate = static_cast<QPushButton&>(control("Command1"));
    auto& clear = static_cast<QPushButton&>(control("Command2"));
    EXPECT_TRUE(calculate.isDefault());
    EXPECT_FALSE(clear.isDefault());
}

TEST_F(Layout, fields_buttons_and_frame_lie_above_labels) {
    QWidget& client = form->clientArea();
    const QObjectList& stack = client.children();  // lowest first
    auto depth = [&](const char* name) { return stack.indexOf(&control(name)); };
    int highestLabel = -1;
    int lowestOther = static_cast<int>(stack.size());
    for (const Row& row : Rows()) {
        if (control(row.name).parentWidget() != &client) {
            continue;
        }
        const int d = static_cast<int>(depth(row.name));
        if (row.kind == Is::Label) {
            highestLabel = std::max(highestLabel, d);
        } else {
            lowestOther = std::min(lowestOther, d);
        }
    }
    EXPECT_LT(highestLabel, lowestOther);
    EXPECT_LT(depth("Label8"), depth("Label7"));
}

TEST_F(Layout, input_rows_agree_with_the_input_table) {
    const char* labels[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label14"};
    const char* units[] = {"Label19", "Label9", "Label10", "Label11", "Label20", "Label17"};
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        const InputField& f = kInputFields[i];
        const QString name =
            QString::fromLatin1(f.control.data(), static_cast<qsizetype>(f.control.size()));
        SCOPED_TRACE(name.toStdString());
        const QLineEdit& input = field(name.toLatin1().constData());
        EXPECT_EQ(input.text(), ToQString(f.startText));
        EXPECT_EQ(input.toolTip(), ToQString(f.tooltip));
        EXPECT_EQ(captionOf(control(labels[i])), ToQString(f.label));
        EXPECT_EQ(captionOf(control(units[i])), ToQString(f.unit));
    }
}

// Where a caption's ink lies in its box, laid out as the label draws it: the outlines of its
// glyphs, which hinted metrics overstate by up to a pixel.
QRectF InkRect(const QFont& font, const QString& text) {
    const platform::CaptionLayout layout = platform::LayOutCaption(font, ToView(text));
    const qreal width = layout.width;
    QPainterPath outline;
    outline.addText(0, layout.baseline, font, text);
    const QRectF ink = outline.boundingRect();
    return QRectF(0, ink.top(), width, ink.height());
}

// Less than this of a glyph's edge outside its box is antialiasing, not a clipped stroke.
constexpr qreal kFringe = 0.25;

TEST_F(Layout, every_caption_fits_its_box_in_the_font_used) {
    for (const Row& row : Rows()) {
        QWidget& w = control(row.name);
        const QString caption = captionOf(w);
        if (caption.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(std::string(row.name) + " in " + QFontInfo(w.font()).family().toStdString());
        switch (row.kind) {
            case Is::Label: {
                const QRectF ink = InkRect(w.font(), caption);
                EXPECT_LE(ink.right(), w.width());
                EXPECT_GE(ink.top(), -kFringe);
                EXPECT_LE(ink.bottom(), w.height() + kFringe);
                break;
            }
            case Is::Frame: {
                const QRectF ink = InkRect(w.font(), caption);
                EXPECT_LE(platform::GroupFrame::kCaptionIndent + ink.right(), w.width());
                EXPECT_GE(w.x() + platform::GroupFrame::kCaptionIndent, 0)
                    << "caption starts inside the window";
                break;
            }
            case Is::Button: {
                const int margin = w.style()->pixelMetric(QStyle::PM_ButtonMargin);
                EXPECT_LE(QFontMetricsF(w.font()).horizontalAdvance(caption) + margin, w.width());
                EXPECT_LE(QFontMetricsF(w.font()).tightBoundingRect(caption).height(),
                          w.height() - 4);
                break;
            }
            case Is::Input:
            case Is::Output: {
                const QRect inside = w.contentsRect();
                EXPECT_LE(QFontMetricsF(w.font()).horizontalAdvance(caption), inside.width() - 4);
                break;
            }
        }
    }
}

// The built-in faces hold the window's own characters, so drawing it never opens an installed
// CJK collection: every caption, menu and result, and whatever can be typed. A character they
// lack would still be drawn, from an installed face, only much more slowly at start-up.
TEST_F(Layout, built_in_faces_hold_every_character_the_window_draws) {
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        ascii += QChar(c);
    }
    QStringList menuCaptions;
    for (const menus::MenuEntry& entry : menus::kMenuEntries) {
        menuCaptions << ToQString(platform::Joined(entry.caption));
    }
    const QString results = ascii + ToQString(kNoResult);

    std::map<QString, std::pair<QFont, QStringList>> textsByFace;  // by the font's first face
    auto add = [&](const QFont& font, const QStringList& texts) {
        auto& [face, all] =
            textsByFace.try_emplace(font.families().value(0), font, QStringList()).first->second;
        all << texts;
    };
    add(platform::WindowFont(), QStringList{ascii} + menuCaptions);
    for (const Row& row : Rows()) {
        const QWidget& w = control(row.name);
        add(w.font(), {captionOf(w), results});
    }
    for (const auto& [family, fontAndTexts] : textsByFace) {
        SCOPED_TRACE(family.toStdString());
        EXPECT_TRUE(family.startsWith(u"Vantrel")) << "not a built-in face";
        QFont alone = fontAndTexts.first;
        alone.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetrics metrics(alone);
        for (const QString& text : fontAndTexts.second) {
            for (const char32_t c : text.toUcs4()) {
                EXPECT_TRUE(metrics.inFontUcs4(c))
                    << "U+" << std::hex << static_cast<unsigned>(c) << " in " << text.toStdString();
            }
        }
    }
}

// Past the built-in faces (pasted text, Qt's own texts, a changed setting) the installed faces
// of the same design take over, whatever the locale: under LANG=C fontconfig alone would pick
// the Japanese cut, whose ideographs differ.
TEST_F(Layout, characters_beyond_the_built_in_faces_keep_the_design) {
    const std::pair<QFont, QString> cases[] = {
        {platform::WindowFont(), QStringLiteral("Noto Sans CJK SC")},
        {platform::SongBoldFont(), QStringLiteral("Noto Serif CJK SC")},
    };
    for (const auto& [font, installed] : cases) {
        if (!QFontDatabase::families().contains(installed)) {
            GTEST_SKIP() << installed.toStdString() << " is not installed";
        }
        QTextLayout layout(QStringLiteral("丂骨直"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].rawFont().familyName(), installed);
    }
}

// The raw pictures the window shows are the PNGs as Qt's reader decodes them, pixel for pixel.
TEST_F(Layout, built_in_pictures_are_their_png_files) {
    for (const QString& name : {QStringLiteral("background"), QStringLiteral("background@2x"),
                                QStringLiteral("icon32")}) {
        SCOPED_TRACE(name.toStdString());
        const QImage png = QImage(QStringLiteral(":/vantrel/%1.png").arg(name))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(platform::BuiltInPicture(name), png);
    }
    EXPECT_TRUE(platform::BuiltInPicture(u"no-such-picture").isNull());
}

// The client area as pixels, control by control from the table, read as the Windows tests read
// vantrel.exe's: every label's ink where the table puts it and clear of the controls above it,
// Label13 red, the frame's face over the picture's lowest 20 px, its caption grey on the face,
// the start texts' results shown. With VANTREL_PICTURE_DIR set, the picture and its labels' ink
// boxes are left there for the Windows tests to compare theirs with.
TEST_F(Layout, client_area_picture_reads_as_the_table) {
    press(Qt::Key_Return);  // the results of the start texts, in the bold Song face
    ASSERT_EQ(results(), "105|1|105");
    QWidget& client = form->clientArea();
    const QImage image = client.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int dpi = static_cast<int>(std::lround(96 * image.devicePixelRatio()));
    ASSERT_EQ(image.size(), QSize(8610 * dpi / 1440, 4980 * dpi / 1440));
    Picture shot{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            shot.pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
        }
    }
    const QPalette& palette = client.palette();
    auto rgb = [](const QColor& c) { return static_cast<Rgb>(c.rgb() & 0xFFFFFF); };
    const SystemColours colours{rgb(palette.color(QPalette::Button)),
                                rgb(palette.color(QPalette::WindowText)),
                                rgb(palette.color(QPalette::Highlight)),
                                rgb(palette.color(QPalette::Disabled, QPalette::WindowText)),
                                rgb(palette.color(QPalette::Dark))};
    // Where Qt put each control, in the picture's pixels.
    Placement placed;
    const qreal ratio = image.devicePixelRatio();
    for (const Row& row : Rows()) {
        const QWidget& w = control(row.name);
        const QRect r(w.mapTo(&client, QPoint(0, 0)), w.size());
        placed[row.name] = {static_cast<int>(std::lround(r.left() * ratio)),
                            static_cast<int>(std::lround(r.top() * ratio)),
                            static_cast<int>(std::lround((r.right() + 1) * ratio)),
                            static_cast<int>(std::lround((r.bottom() + 1) * ratio))};
    }
    for (const std::string& fault : PictureFaults(shot, dpi, colours, placed)) {
        ADD_FAILURE() << fault;
    }
    if (const char* folder = std::getenv("VANTREL_PICTURE_DIR")) {
        const QString base =
            QStringLiteral("%1/qt-%2").arg(QString::fromLocal8Bit(folder)).arg(dpi);
        EXPECT_TRUE(image.save(base + QStringLiteral(".png")));
        std::ofstream(base.toStdString() + ".ink")
            << InkText(LabelInks(shot, dpi, colours, placed));
    }
}

TEST_F(Layout, result_line_reads_label_yarn_unit_beams) {
    // The blanks of Label8 leave a gap that Text8 covers; the rest of the caption ends
    // before TxtContent, and Label13 ends before Text11.
    QWidget& label8 = control("Label8");
    const QString caption = captionOf(label8);
    const platform::CaptionLayout layout = platform::LayOutCaption(label8.font(), ToView(caption));
    const qreal width = layout.width;
    const auto& runs = layout.runs;
    ASSERT_EQ(runs.size(), 2u);
    const qreal prefixEnd =
        label8.x() + QFontMetricsF(label8.font()).horizontalAdvance(ToQString(runs[0].text));
    const qreal unitStart = label8.x() + runs[1].x;
    EXPECT_GE(prefixEnd, control("Text8").x() - 12) << "no wide hole before the yarn field";
    EXPECT_LE(prefixEnd, control("Text8").x());
    EXPECT_GE(unitStart, control("Text8").geometry().right() + 1)
        << "米 shows after the yarn field";
    EXPECT_LE(label8.x() + width, control("TxtContent").x());

    QWidget& label13 = control("Label13");
    const QString caption13 = captionOf(label13);
    EXPECT_LE(label13.x() + platform::LayOutCaption(label13.font(), ToView(caption13)).width,
              control("Text11").x());
    QWidget& label18 = control("Label18");
    EXPECT_LE(label18.y() + InkRect(label18.font(), captionOf(label18)).bottom(),
              control("Frame1").y());
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

// Run at QT_SCALE_FACTOR 1, 1.5 and 2 (the other discoveries of these tests): the layout above is
// in layout pixels either way; here the picture must come in the display's own resolution.
TEST_F(Layout, picture_is_drawn_at_the_display_resolution) {
    QWidget& client = form->clientArea();
    const QImage shot = client.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(shot.size(), QSize(574, 332) * ratio);
    const QImage picture = QImage(ratio > 1 ? QStringLiteral(":/vantrel/background@2x.png")
                                            : QStringLiteral(":/vantrel/background.png"))
                               .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.size(), QSize(225, 300) * (ratio > 1 ? 2 : 1));
    if (ratio != std::floor(ratio)) {
        return;  // 1.5: the 2x picture, smoothly reduced; no pixel lines up
    }
    for (const QPoint p : {QPoint(3, 3), QPoint(101, 151), QPoint(223, 5)}) {
        const QPoint device = p * ratio + QPoint(1, 1);
        EXPECT_EQ(shot.pixel(device), picture.pixel(device))
            << "at " << device.x() << "," << device.y();
    }
}

}  // namespace
}  // namespace vantrel::testing
