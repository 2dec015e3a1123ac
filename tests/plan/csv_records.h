// Whole CSV documents in memory, through the program's own reader and writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plan/csv.h"

namespace vantrel::plan {

inline std::vector<QStringList> ReadRecords(QByteArray bytes, const char* encoding = "UTF-8") {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        fmemopen(bytes.data(), static_cast<std::size_t>(bytes.size()), "rb"), std::fclose);
    CsvReader reader(in.get(), encoding);
    std::vector<QStringList> records;
    std::vector<std::string> fields;
    while (reader.next(fields)) {
        QStringList record;
        for (const std::string& f : fields) {
            record << QString::fromStdString(f);
        }
        records.push_back(record);
    }
    return records;
}

// The bytes the writer makes of `records` (with a byte-order mark where the encoding has one).
inline QByteArray WriteRecords(const std::vector<QStringList>& records,
                               const char* encoding = "UTF-8") {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    bool flushed = false;
    {
        CsvWriter writer(out, encoding, true);
        for (const QStringList& record : records) {
            for (const QString& field : record) {
                writer.field(field.toStdString());
            }
            writer.endRecord();
        }
        flushed = writer.flush();
    }
    std::fclose(out);
    QByteArray written(bytes, static_cast<qsizetype>(size));
    std::free(bytes);
    return flushed ? written : QByteArray();
}

}  // namespace vantrel::plan
