#include "window/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace vantrel::window {
namespace {

constexpr int kPointSize = 9;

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

QFont Resolved(const QStringList& wanted, bool bold) {
    QFont font(FirstInstalled(wanted), kPointSize, bold ? QFont::Bold : QFont::Normal);
    if (bold) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    }
    return font;
}

}  // namespace

QFont WindowFont() {
    return Resolved(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
         QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("SimSun"), QStringLiteral("宋体")},
        false);
}

QFont SongBoldFont() {
    return Resolved({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
                     QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                     QStringLiteral("AR PL UMing CN")},
                    true);
}

}  // namespace vantrel::window
