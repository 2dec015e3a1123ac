#include "platform/qt/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace vantrel::platform {
namespace {

constexpr int kPointSize = 9;

// Installed faces, in order of preference, behind each built-in one.
const QStringList kSansFaces{
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("SimSun"), QStringLiteral("宋体")};
const QStringList kSerifFaces{QStringLiteral("Noto Serif CJK SC"),
                              QStringLiteral("Source Han Serif SC"),
                              QStringLiteral("AR PL UMing CN")};
// Real Song faces: where one is installed it is used, in place of the built-in serif.
const QStringList kSongFaces{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                             QStringLiteral("NSimSun")};

// Tells fontconfig which installed faces stand behind a built-in one, so a character it lacks
// is drawn in the same design: left to itself, fontconfig would pick by the locale, and under
// LANG=C that is the Japanese cut.
void BackWith(const QString& builtIn, const QStringList& installed) {
    QString accept;
    for (const QString& family : installed) {
        accept += QStringLiteral("<family>%1</family>").arg(family.toHtmlEscaped());
    }
    const QByteArray config =
        QStringLiteral(
            "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
            "<fontconfig><alias binding=\"same\"><family>%1</family>"
            "<accept>%2</accept></alias></fontconfig>")
            .arg(builtIn.toHtmlEscaped(), accept)
            .toUtf8();
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                   reinterpret_cast<const FcChar8*>(config.constData()), FcTrue);
}

// Faces built into the program: Noto Sans CJK SC Regular and Noto Serif CJK SC Bold, cut down
// to the characters of Vantrel's own texts. Opening them costs a fraction of opening the full
// collections, which hold 65,535 glyphs each.
QString Register(const QString& resourcePath, const QStringList& backing) {
    const QResource resource(resourcePath);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
        return {};
    }
    // The data stays where it is, in the program's image, for as long as the program runs.
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    if (!family.isEmpty()) {
        BackWith(family, backing);
    }
    return family;
}

struct BundledFaces {
    QString sans;
    QString serifBold;
};

const BundledFaces& Bundled() {
    static const BundledFaces faces{
        Register(QStringLiteral(":/vantrel/fonts/vantrel-sans.otf"), kSansFaces),
        Register(QStringLiteral(":/vantrel/fonts/vantrel-serif-bold.otf"), kSerifFaces)};
    return faces;
}

// The first of `wanted` installed here, or an empty string.
QString Installed(const QStringList& wanted) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    return {};
}

// The first of `wanted` installed here, else any Simplified Chinese face.
QString FirstInstalled(const QStringList& wanted) {
    const QString family = Installed(wanted);
    if (!family.isEmpty()) {
        return family;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? wanted.first() : chinese.first();
}

QFont Resolved(const QString& family, bool bold) {
    QFont font(family, kPointSize, bold ? QFont::Bold : QFont::Normal);
    if (bold) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    }
    return font;
}

}  // namespace

void ReadFontConfiguration() {
    FcInit();
}

QFont WindowFont() {
    const QString& bundled = Bundled().sans;
    return Resolved(bundled.isEmpty() ? FirstInstalled(kSansFaces) : bundled, false);
}

QFont SongBoldFont() {
    const QString song = Installed(kSongFaces);
    if (!song.isEmpty()) {
        return Resolved(song, true);
    }
    const QString& bundled = Bundled().serifBold;
    return Resolved(bundled.isEmpty() ? FirstInstalled(kSerifFaces) : bundled, true);
}

}  // namespace vantrel::platform
