// A part of a ZIP package read as XML while it inflates, token by token: what the .xlsx and
// .ods readers parse their parts with (and a workbook saved as one XML file, read as it is). Names,
// attributes and texts are views of the part's bytes, good until the next token; a large part
// inflates on a thread of its own beside the reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plan/read/inflate_ahead.h"
#include "plan/read/xml_stream.h"
#include "plan/read/zip.h"

namespace vantrel::plan {

// The longest element taken whole to be read apart: a row of a sheet.
inline constexpr std::size_t kMaxRowBytes = 64 << 20;
// The longest text of one element gathered from its pieces: a cell holds at most 32,767
// characters, which come nowhere near it.
inline constexpr std::size_t kMaxXmlText = 1 << 20;

class XmlPart {
public:
    // Throws ReadError.
    XmlPart(const ZipArchive& archive, const ZipArchive::Entry& entry);
    // A whole file of XML (a flat workbook), read a block at a time from its start; `name` is
    // what messages call it. Its bytes are its own: the XML reader's bounds are all it needs.
    // Throws ReadError.
    struct PlainFile {};
    XmlPart(PlainFile, const std::string& path, const std::string& name);
    // An element that take() gave from the part called `name`, read apart (on any thread).
    XmlPart(std::string_view element, const std::string& name);
    void reset(std::string_view element, const std::string& name);

    // The next token; false at the end of the document. Throws ReadError.
    bool next();
    XmlStream& xml() { return *xml_; }
    bool start(std::string_view local) const { return xml_->start(local); }
    bool end(std::string_view local) const { return xml_->end(local); }
    std::string_view attribute(std::string_view local) { return xml_->attribute(local); }
    bool has(std::string_view local) const { return xml_->has(local); }
    // An attribute by its qualified name ("table:name"), for names that differ only in prefix.
    std::string_view qualified(std::string_view name) { return xml_->qualified(name); }
    // The text of the element the reader stands on, into `text`; it then stands on the
    // element's end. Throws ReadError, for one longer than kMaxXmlText.
    void text(std::string& text);
    // The characters the reader stands on, appended to `text`, for a text gathered from
    // several. Throws ReadError, past kMaxXmlText in all.
    void append(std::string& text);
    std::string text() {
        std::string read;
        text(read);
        return read;
    }
    // Past the end of the element the reader stands on.
    void skip();
    // The bytes of the element the reader stands on, appended to `bytes`, for reading apart;
    // the reader then stands past its end. Throws ReadError, for one longer than kMaxRowBytes.
    void take(std::string& bytes);

private:
    static constexpr std::size_t kFileBlock = 1 << 16;  // read from a plain file at a time

    bool feed(std::string& block);
    [[noreturn]] void refuse(const XmlError& e) const;

    std::string name_;
    std::unique_ptr<ZipPart> part_;         // a small part, inflated as it is read
    std::unique_ptr<InflatedAhead> ahead_;  // a large one, inflated beside the reading
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;  // a plain file, read as it is
    std::optional<XmlStream> xml_;
};

// Says a path is a plain file's: XmlPart(kPlainFile, path, name).
inline constexpr XmlPart::PlainFile kPlainFile{};

// Of a plain file: its name without its folder, as messages give it, and its size in bytes (0
// when it cannot be told).
std::string FileName(const std::string& path);
std::uint64_t FileBytes(const std::string& path);

// The entry of a part the package must have. Throws ReadError.
const ZipArchive::Entry& Part(const ZipArchive& archive, const std::string& name);

}  // namespace vantrel::plan
