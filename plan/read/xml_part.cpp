/*
 * Reads one XML document as tokens from a ZIP entry, a plain file or an element already in memory,
 * and turns the faults met on the way into messages for Unreadable(). The XML reader pulls its
 * bytes through feed(), which takes the next block from the source the constructor set up; the
 * element form has no source and reads the bytes it was given in place. A ZipError is caught
 * inside feed() and an XmlError around the calls that move the reader. text() and skip() both
 * count depth until the element they began on has ended.
 */
#include "plan/read/xml_part.h"

#include <algorithm>
#include <cerrno>

#include "plan/failures.h"
#include "plan/table.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "platform/plan_system.h"

namespace vantrel::plan {

XmlPart::XmlPart(const ZipArchive& archive, const ZipArchive::Entry& entry) : name_(entry.name) {
    try {
        // The size compared is the packed one, so a part that inflates hugely from few bytes still
        // goes to ZipPart.
        if (entry.packed >= kInflatedAheadFrom) {
            ahead_ = std::make_unique<InflatedAhead>(archive, entry);
        } else {
            part_ = std::make_unique<ZipPart>(archive, entry);
        }
    } catch (const ZipError& e) {
        Unreadable(CleanUtf8(e.what()));
    }
    try {
        // The reader calls feed() while it is being constructed, to find the encoding, so the
        // source must be set before this. That is also why an XmlError can come before the first
        // next().
        xml_.emplace([this](std::string& block) { return feed(block); });
    } catch (const XmlError& e) {
        Unreadable(Formatted("“%1”不是正确的 XML（%2）", CleanUtf8(name_), CleanUtf8(e.detail)));
    }
}

XmlPart::XmlPart(PlainFile, const std::string& path, const std::string& name) : name_(name) {
    file_.reset(platform::OpenFile(path, "rb"));
    if (!file_) {
        Unreadable(ReadFailureText(errno));
    }
    try {
        xml_.emplace([this](std::string& block) { return feed(block); });
    } catch (const XmlError& e) {
        Unreadable(Formatted("“%1”不是正确的 XML（%2）", CleanUtf8(name_), CleanUtf8(e.detail)));
    }
}

XmlPart::XmlPart(std::string_view element, const std::string& name) : name_(name) {
    xml_.emplace(element);
}

// `element` is not copied: its bytes must stay alive and unmoved while tokens are read from them.
void XmlPart::reset(std::string_view element, const std::string& name) {
    name_ = name;
    xml_->reset(element);
}

bool XmlPart::feed(std::string& block) {
    if (file_) {
        block.resize(kFileBlock);
        const std::size_t got = std::fread(block.data(), 1, block.size(), file_.get());
        block.resize(got);
        if (got == 0 && std::ferror(file_.get())) {
            Unreadable(ReadFailureText(errno));
        }
        // A short read is still a block. An error that cuts a read after some bytes is looked at
        // on the later call that reads none.
        return got > 0;
    }
    try {
        return ahead_ ? ahead_->next(block) : part_->next(block);
    } catch (const ZipError& e) {
        Unreadable(CleanUtf8(e.what()));
    }
}

void XmlPart::refuse(const XmlError& e) const {
    switch (e.kind) {
        case XmlError::Kind::TooLong:
            break;
        case XmlError::Kind::Amplified:
            // Entities made to grow the part far past its own size.
            Unreadable(Formatted("“%1”中的实体展开过多（%2），不像是正常的表格", CleanUtf8(name_),
                                 CleanUtf8(e.detail)));
        case XmlError::Kind::Incomplete:
            Unreadable(Formatted("“%1”不完整", CleanUtf8(name_)));
        case XmlError::Kind::Malformed:
            Unreadable(
                Formatted("“%1”不是正确的 XML（%2）", CleanUtf8(name_), CleanUtf8(e.detail)));
    }
    // No cell's text comes near this: more is a file made to exhaust memory.
    Unreadable(Formatted("“%1”中有一段超过 %2 MB 的内容，不像是正常的表格", CleanUtf8(name_),
                         kMaxXmlToken >> 20));
}

bool XmlPart::next() {
    try {
        return xml_->next();
    } catch (const XmlError& e) {
        refuse(e);
    }
}

void XmlPart::take(std::string& bytes) {
    try {
        xml_->takeElement(bytes, kMaxRowBytes);
    } catch (const XmlError& e) {
        if (e.kind == XmlError::Kind::TooLong) {
            Unreadable(Formatted("“%1”中有一行超过 %2 MB，不像是正常的表格", CleanUtf8(name_),
                                 kMaxRowBytes >> 20));
        }
        refuse(e);
    }
}

void XmlPart::text(std::string& text) {
    text.clear();
    // The element stood on counts as 1. In `<a>x<b>y</b>z</a>` the depth goes 1, 2, 1, 0 and the
    // text is "xyz"; `<a/>` gives an end token too, so it ends the loop with an empty text.
    int depth = 1;
    while (depth > 0 && next()) {
        if (xml_->isStart()) {
            ++depth;
        } else if (xml_->isEnd()) {
            --depth;
        } else if (xml_->isCharacters()) {
            append(text);
        }
    }
}

void XmlPart::append(std::string& text) {
    const std::string_view more = xml_->text();
    // The min keeps the subtraction from wrapping should `text` come in longer than the limit: the
    // room left is then 0 and any further character is refused.
    if (more.size() > kMaxXmlText - std::min(text.size(), kMaxXmlText)) {
        Unreadable(Formatted("“%1”中有一段超过 %2 MB 的文字，不像是正常的表格", CleanUtf8(name_),
                             kMaxXmlText >> 20));
    }
    text += more;
}

void XmlPart::skip() {
    int depth = 1;
    while (depth > 0 && next()) {
        depth += xml_->isStart() ? 1 : xml_->isEnd() ? -1 : 0;
    }
}

std::string FileName(const std::string& path) {
    // Both separators count on every platform: "a/b\c.xlsx" gives "c.xlsx".
    const std::size_t folder = path.find_last_of("/\\");
    return folder == std::string::npos ? path : path.substr(folder + 1);
}

std::uint64_t FileBytes(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(path, "rb"),
                                                         std::fclose);
    // A failed open or seek gives -1, as ftello does for its own failure, and the return turns
    // that into 0.
    const off_t size = file && ::fseeko(file.get(), 0, SEEK_END) == 0 ? ::ftello(file.get()) : -1;
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

const ZipArchive::Entry& Part(const ZipArchive& archive, const std::string& name) {
    const ZipArchive::Entry* entry = archive.find(name);
    if (entry == nullptr) {
        Unreadable(Formatted("工作簿中缺少“%1”", CleanUtf8(name)));
    }
    return *entry;
}

}  // namespace vantrel::plan
