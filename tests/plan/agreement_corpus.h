// With VANTREL_PLAN_CORPUS naming a folder, every file a test gives the planner to read is kept
// there as well, named by its contents, so that the Windows program can afterwards be given
// the very same files and be held to the same output (scripts/plan-agreement.sh).
#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vantrel::plan {

inline void KeepForAgreement(const QString& path) {
    const QString folder = qEnvironmentVariable("VANTREL_PLAN_CORPUS");
    if (folder.isEmpty()) {
        return;
    }
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > (64 << 20) || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(24));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix().toLower();
    QFile kept(folder + u'/' + name + suffix);
    if (!kept.exists() && kept.open(QIODevice::WriteOnly)) {
        kept.write(bytes);
    }
}

}  // namespace vantrel::plan
