#include "window/fonts.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace vantrel::window {
namespace {

constexpr int kPointSize = 9;

// Faces built into the program: Noto Sans CJK SC Regular and Noto Serif CJK SC Bold, cut down
// to the characters of Vantrel's own texts. Opening them costs a fraction of opening the full
// collections; a character they lack is drawn from the installed faces listed after them.
struct BundledFaces {
    QString sans;
    QString serifBold;
};

QString Register(const QString& resourcePath) {
    const QResource resource(resourcePath);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
        return {};
    }
    // The data stays where it is, in the program's image, for as long as the program runs.
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

const BundledFaces& Bundled() {
    static const BundledFaces faces{
        Register(QStringLiteral(":/vantrel/fonts/vantrel-sans.otf")),
        Register(QStringLiteral(":/vantrel/fonts/vantrel-serif-bold.otf"))};
    return faces;
}

QString FirstInstalled(const QStringList& wanted) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? wanted.first() : chinese.first();
}

// `preferred` are faces that win over the bundled one when installed; `fallbacks` stand behind
// it, in order, for any character it lacks.
QFont Resolved(const QStringList& preferred, const QString& bundled, const QStringList& fallbacks,
               bool bold) {
    const QString first = FirstInstalled(preferred + fallbacks);
    QStringList families;
    if (!bundled.isEmpty() && !preferred.contains(first, Qt::CaseInsensitive)) {
        families << bundled;
    }
    families << first << fallbacks;
    families.removeDuplicates();
    QFont font(families.first(), kPointSize, bold ? QFont::Bold : QFont::Normal);
    font.setFamilies(families);
    if (bold) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    }
    return font;
}

}  // namespace

QFont WindowFont() {
    return Resolved(
        {}, Bundled().sans,
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
         QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("SimSun"), QStringLiteral("宋体")},
        false);
}

QFont SongBoldFont() {
    return Resolved({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun")},
                    Bundled().serifBold,
                    {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                     QStringLiteral("AR PL UMing CN")},
                    true);
}

}  // namespace vantrel::window
