// The streaming XML reader on any document, read whole and again in blocks whose sizes the
// input's first two bytes choose: both readings must give the same tokens, or refuse it alike, and
// every name, value and text must be clean UTF-8. The third byte picks a depth at which elements
// are taken whole and read apart, as the sheets' rows are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "plan/read/xml_stream.h"

namespace {

using vantrel::fuzz::Broken;
using vantrel::fuzz::CheckText;
using vantrel::plan::XmlError;
using vantrel::plan::XmlStream;

// Block sizes from 1 to `most`, in an order the seed sets.
class Blocks {
public:
    Blocks(std::size_t most, std::uint32_t seed) : most_(most), state_(seed | 1) {}
    std::size_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return 1 + state_ % most_;
    }

private:
    std::size_t most_;
    std::uint32_t state_;
};

struct Reading {
    const char* how;     // "read whole" or "read in blocks", for what is broken
    std::string tokens;  // one line each, adjacent texts joined
    std::optional<XmlError::Kind> refused;
    std::string why;
};

void Check(const Reading& reading, std::string_view text, const char* what) {
    const std::string said = std::string(what) + " " + reading.how;
    CheckText(text, said.c_str());
}

void Note(Reading& reading, XmlStream& xml, bool& inText) {
    if (xml.isCharacters()) {
        const std::string_view text = xml.text();
        Check(reading, text, "a text");
        if (!inText) {
            reading.tokens += "text ";
            inText = true;
        }
        reading.tokens += text;
        return;
    }
    if (inText) {
        reading.tokens += '\n';
        inText = false;
    }
    if (xml.isStart()) {
        Check(reading, xml.qualifiedName(), "a name");
        reading.tokens +=
            "<" + std::string(xml.qualifiedName()) + " {" + std::string(xml.namespaceUri()) + "}";
        for (std::size_t i = 0; i < xml.attributeCount(); ++i) {
            Check(reading, xml.attributeQualifiedName(i), "an attribute's name");
            const std::string_view value = xml.value(i);
            Check(reading, value, "an attribute's value");
            reading.tokens +=
                " " + std::string(xml.attributeQualifiedName(i)) + "=" + std::string(value);
        }
        reading.tokens += '\n';
    } else if (xml.isEnd()) {
        reading.tokens += "</" + std::string(xml.qualifiedName()) + "\n";
    }
}

Reading Read(std::string_view document, std::optional<Blocks> blocks, std::size_t takeAt) {
    Reading reading{blocks ? "read in blocks" : "read whole", {}, {}, {}};
    std::size_t at = 0;
    bool inText = false;
    std::string taken;
    std::optional<XmlStream> apart;
    try {
        XmlStream xml([&](std::string& block) {
            if (at == document.size()) {
                return false;
            }
            const std::size_t size = blocks ? blocks->next() : document.size();
            block.assign(document.substr(at, size));
            at += block.size();
            return true;
        });
        std::size_t depth = 0;
        while (xml.next()) {
            Note(reading, xml, inText);
            if (xml.isEnd()) {
                --depth;
            } else if (xml.isStart() && ++depth == takeAt) {
                taken.clear();
                xml.takeElement(taken, 1 << 20);
                --depth;
                reading.tokens += "taken\n";
                if (apart) {
                    apart->reset(taken);
                } else {
                    apart.emplace(std::string_view(taken));
                }
                bool apartInText = false;
                while (apart->next()) {
                    Note(reading, *apart, apartInText);
                }
                reading.tokens += "apart\n";
            }
        }
        if (xml.token() != XmlStream::Token::EndDocument) {
            Broken("the reading ended on another token than the document's end");
        }
    } catch (const XmlError& e) {
        if (e.kind == XmlError::Kind::Malformed && e.detail.empty()) {
            Broken("a refusal that says nothing");  // the others' words are the part's reader's
        }
        Check(reading, e.detail, "a refusal");
        reading.refused = e.kind;
        reading.why = e.detail;
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t most = std::size_t{1} << (data[0] % 13);
    const std::size_t takeAt = data[2] % 4;  // 0: none taken
    const std::string_view document(reinterpret_cast<const char*>(data) + 3, size - 3);
    const Reading whole = Read(document, std::nullopt, takeAt);
    const Reading inBlocks = Read(document, Blocks(most, data[1] * 2654435761u), takeAt);
    // A document refused may be refused at another of its faults, sooner or later, as the
    // blocks fall (its encoding is checked a block at a time), but it is refused, and alike.
    const bool same = whole.refused ? whole.refused == inBlocks.refused &&
                                          (inBlocks.tokens.starts_with(whole.tokens) ||
                                           whole.tokens.starts_with(inBlocks.tokens))
                                    : !inBlocks.refused && whole.tokens == inBlocks.tokens;
    if (!same) {
        std::fprintf(stderr, "whole: %s%s\nin blocks of up to %zu: %s%s\n", whole.tokens.c_str(),
                     whole.why.c_str(), most, inBlocks.tokens.c_str(), inBlocks.why.c_str());
        Broken("the document reads otherwise in blocks");
    }
    return 0;
}
