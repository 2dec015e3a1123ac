// Whole CSV documents, through the program's own reader and writer, by way of the system's
// scratch files. A record is its fields' UTF-8 text.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plan/csv.h"
#include "scratch_folder.h"

namespace vantrel::plan {

using Records = std::vector<std::vector<std::string>>;

// A scratch file holding `bytes`, to be read from its start.
inline File TempFile(const std::string& bytes = {}) {
    File file = ScratchFile(bytes);
    if (file == nullptr) {
        throw std::runtime_error("no scratch file to hold the bytes");
    }
    return file;
}

inline Records ReadRecords(const std::string& bytes, const char* encoding = "UTF-8") {
    const File in = TempFile(bytes);
    CsvReader reader(in.get(), encoding);
    Records records;
    std::vector<std::string> fields;
    while (reader.next(fields)) {
        records.push_back(fields);
    }
    return records;
}

// The bytes the writer makes of `records` (with a byte-order mark where the encoding has one);
// none where it fails.
inline std::string WriteRecords(const Records& records, const char* encoding = "UTF-8") {
    const File out = TempFile();
    bool flushed = false;
    {
        CsvWriter writer(out.get(), encoding, true);
        for (const std::vector<std::string>& record : records) {
            for (const std::string& field : record) {
                writer.field(field);
            }
            writer.endRecord();
        }
        flushed = writer.flush();
    }
    std::string written;
    std::rewind(out.get());
    char block[1 << 16];
    for (std::size_t got = 0; (got = std::fread(block, 1, sizeof block, out.get())) > 0;) {
        written.append(block, got);
    }
    return flushed ? written : std::string();
}

}  // namespace vantrel::plan
