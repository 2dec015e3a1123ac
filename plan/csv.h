// Comma-separated values as RFC 4180 has them: fields in double quotes may hold commas, line
// breaks and doubled quotes; records end with CRLF or LF. Read and written a block at a time,
// so a sheet of any length takes the same memory.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace vantrel::plan {

// Input that is not CSV, at the line (counted from 1) where the trouble is.
struct CsvError : std::runtime_error {
    CsvError(qint64 atLine, const QString& what)
        : std::runtime_error(what.toStdString()), line(atLine), message(what) {}
    qint64 line;
    QString message;
};

class CsvReader {
public:
    // Reads `in` (not closed) decoded by `decoder`; a byte-order mark at the start is skipped.
    CsvReader(std::FILE* in, QStringDecoder decoder);

    // The next record into `fields`; false at the end of the input. A line with nothing on it
    // is no record. Throws CsvError where a quoted field never ends or a quote stands where
    // none may.
    bool next(QStringList& fields);

    // The line on which the last record read began.
    qint64 line() const { return recordLine_; }

private:
    bool fill();  // more text into the buffer; false at the end of the input

    std::FILE* in_;
    QStringDecoder decoder_;
    QString buffer_;
    qsizetype at_ = 0;
    bool ended_ = false;
    qint64 lineNow_ = 1;
    qint64 recordLine_ = 0;
};

class CsvWriter {
public:
    // Writes to `out` (not closed) encoded by `encoder`, with a byte-order mark when asked.
    // The file is written a block at a time and by flush(); a writer given up on (its file
    // about to be removed, or already closed) drops what it still holds.
    CsvWriter(std::FILE* out, QStringEncoder encoder, bool byteOrderMark);

    // One record, each field quoted only where it must be, ended by CRLF (as RFC 4180 and
    // spreadsheet programs have it).
    void write(const QStringList& fields);
    // The same a field at a time: each field of a record, then its end.
    void field(QStringView field);
    void endRecord();
    // Everything written so far handed to the file; false when the file would not take it.
    bool flush();

private:
    std::FILE* out_;
    QStringEncoder encoder_;
    QString pending_;
    bool atRecordStart_ = true;
    bool failed_ = false;
};

}  // namespace vantrel::plan
