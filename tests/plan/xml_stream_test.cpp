// The workbook parts' XML reader against QXmlStreamReader, which the readers used before: the
// same elements, attributes and text from the same bytes, however the blocks fall, and the
// same documents refused; and the bounds that keep a hostile part from exhausting memory.
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "plan/read/xml_stream.h"

namespace vantrel::plan {
namespace {

// What a reader saw, one line a token, adjacent texts joined; "error" or "incomplete" last
// when it refused the document.
using Events = std::vector<std::string>;

void AddText(Events& events, const std::string& text) {
    if (!events.empty() && events.back().starts_with("text ")) {
        events.back() += text;
    } else {
        events.push_back("text " + text);
    }
}

Events ByQt(const std::string& document) {
    QXmlStreamReader xml(QByteArray::fromStdString(document));
    Events events;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (xml.hasError()) {
            events.push_back(xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                 ? "incomplete"
                                 : "error");
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            std::string line = "start " + xml.qualifiedName().toString().toStdString() + " {" +
                               xml.namespaceUri().toString().toStdString() + "}";
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                line += " " + a.qualifiedName().toString().toStdString() + "=" +
                        a.value().toString().toStdString();
            }
            events.push_back(line);
        } else if (token == QXmlStreamReader::EndElement) {
            events.push_back("end " + xml.qualifiedName().toString().toStdString());
        } else if (token == QXmlStreamReader::Characters) {
            AddText(events, xml.text().toString().toStdString());
        }
    }
    return events;
}

void Record(XmlStream& xml, Events& events) {
    if (xml.isStart()) {
        std::string line = "start " + std::string(xml.qualifiedName()) + " {" +
                           std::string(xml.namespaceUri()) + "}";
        for (std::size_t i = 0; i < xml.attributeCount(); ++i) {
            line +=
                " " + std::string(xml.attributeQualifiedName(i)) + "=" + std::string(xml.value(i));
        }
        events.push_back(line);
    } else if (xml.isEnd()) {
        events.push_back("end " + std::string(xml.qualifiedName()));
    } else if (xml.isCharacters()) {
        AddText(events, std::string(xml.text()));
    }
}

// In blocks of the sizes given, the last one repeated; `error`, when given, is what a refusal
// said.
Events ByBlocks(const std::string& document, const std::vector<std::size_t>& sizes,
                std::string* error = nullptr) {
    std::size_t at = 0;
    std::size_t blocks = 0;
    Events events;
    try {
        XmlStream xml([&](std::string& out) {
            out = document.substr(at, sizes[std::min(blocks++, sizes.size() - 1)]);
            at += out.size();
            return !out.empty();
        });
        while (xml.next()) {
            Record(xml, events);
        }
    } catch (const XmlError& e) {
        events.push_back(e.kind == XmlError::Kind::Incomplete ? "incomplete" : "error");
        if (error != nullptr) {
            *error = e.detail;
        }
    }
    return events;
}

// `block` bytes at a time.
Events ByStream(const std::string& document, std::size_t block) {
    return ByBlocks(document, {block});
}

TEST(XmlStream, reads_what_qt_reads_and_refuses_what_it_refuses_however_the_blocks_fall) {
    const char* const documents[] = {
        // What workbooks hold.
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="urn:r">
<sheetData><row r="1" spans="1:2"><c r="A1" t="s"><v>0</v></c><c r="B1" s="2"><v>1.5</v></c>
</row><row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve"> 甲 乙 </t></is></c>
</row></sheetData></worksheet>)",
        R"(<office:document-content xmlns:office="urn:o" xmlns:table="urn:t" xmlns:text="urn:x">
<table:table table:name="表1"><table:table-row><table:table-cell office:value-type="float"
office:value="3" table:number-columns-repeated="2"><text:p>3<text:s text:c="2"/>%</text:p>
</table:table-cell><table:covered-table-cell/></table:table-row></table:table>
</office:document-content>)",
        // References, line ends, white space in attributes.
        "<a v=\"x&amp;y&lt;&#65;&#x42;\">x&amp;y&lt;&gt;&quot;&apos;&#x4E2D;&#25991;z</a>",
        "<a v=\"x\ty\nz\r\nw\" w='&#9;&#10;&#13;'>1\r\n2\r3&#13;4</a>",
        "<a>1<![CDATA[<x>&amp;]]>2<!-- note --><?pi x?>3</a>",
        "\xEF\xBB\xBF<a>with a byte-order mark</a>",
        "<!DOCTYPE a [<!ENTITY e \"hello\"><!ELEMENT a ANY>]><a v=\"&e;\">1&e;2</a>",
        "<!DOCTYPE a [<!ENTITY e \"c&#13;&#10;d&#9;e&#10;f&#13;&lt;\">]><a v=\"&e;\">&e;</a>",
        "<a xmlns=\"u1\" xmlns:p=\"u2\"><p:b p:c=\"1\" d=\"2\"/><c xmlns=\"u3\"/><d/></a>",
        "<a xml:space=\"preserve\"> <b/>\n</a>",
        "<a v='\"' w=\"'\" x=\">\"/>",
        // Refused.
        "<a>1&zz;2</a>",
        "<!DOCTYPE a [<!ENTITY b '<!ENTITY c \"x\">'>]><a>&c;</a>",
        "<a v=\"&zz;\"/>",
        "<a>a & b</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>1\x01"
        "2</a>",
        "<a>1\xFF"
        "2</a>",
        "<a>\xC0\xAF</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>1]]>2</a>",
        "<x:a/>",
        "<a x:v=\"1\"/>",
        "<a xmlns:p=\"\"/>",
        "<a v=\"1\" v=\"2\"/>",
        "<a v=\"<\"/>",
        "<a v=1/>",
        "<a v=\"1\"w=\"2\"/>",
        "<a><b></a>",
        "<a></b>",
        "<a/><b/>",
        "<a/>x",
        "x<a/>",
        "<1a/>",
        "<a><!-- a -- b --></a>",
        " <?xml version=\"1.0\"?><a/>",
        // Incomplete.
        "",
        "<a><b>",
        "<a v=\"1",
        "<a>text",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        const Events expected = ByQt(document);
        const bool refused = expected.back() == "error" || expected.back() == "incomplete";
        for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
            SCOPED_TRACE(block);
            const Events events = ByStream(document, block);
            if (!refused) {
                EXPECT_EQ(events, expected);
                continue;
            }
            // Refused the same way, the tokens before agreeing, though either may refuse a few
            // tokens sooner: this reader refuses a token whole, and checks the encoding of a
            // block as it comes; Qt decodes ahead, and may give part of a text.
            EXPECT_EQ(events.back(), expected.back());
            for (std::size_t i = 0; i + 1 < std::min(events.size(), expected.size()); ++i) {
                EXPECT_EQ(events[i], expected[i]);
            }
        }
    }
}

// Blocks that end anywhere, in a character of several bytes or in a token, give the same
// tokens; and a byte that is not right is refused wherever the blocks end, at the same place.
TEST(XmlStream, every_byte_is_checked_once_wherever_the_blocks_end) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE s [<!ENTITY e \"é中😀\">]>"
        "<s xmlns=\"u\" a=\"é&e;\"><c>中</c><c>😀x</c><c t=\"ü\">&e;&amp;ü</c>"
        "<![CDATA[中😀]]><!-- 注 --><c>ab</c></s>";
    const Events expected = ByStream(document, 1 << 20);
    ASSERT_EQ(expected, ByQt(document));
    std::mt19937 random(7);
    for (std::size_t k = 1; k < document.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ByBlocks(document, {k, document.size()}), expected);
        std::vector<std::size_t> sizes;
        for (std::size_t i = 0; i < document.size(); ++i) {
            sizes.push_back(1 + random() % 7);
        }
        EXPECT_EQ(ByBlocks(document, sizes), expected);
    }

    // "@" stands for the wrong bytes: before a tag, a quote, a character's continuation, at
    // the end of a CDATA section, a comment, an entity's text, the document.
    const char* const places[] = {
        "<a><c>x@</c><c>y</c></a>",
        "<a><c v=\"中@\"/></a>",
        "<a>é@é</a>",
        "<a><![CDATA[@]]></a>",
        "<a><!--@--></a>",
        "<a>x@",
        "<!DOCTYPE a [<!ENTITY e \"@\">]><a/>",
    };
    using namespace std::string_literals;
    // Cut short, not UTF-8 at all, or not a character XML allows.
    const std::string wrong[] = {
        "\xE4", "\xC3", "\xF0\x9F\x98", "\0"s,          "\x01",         "\x1F",
        "\xFF", "\x80", "\xC0\xAF",     "\xED\xA0\x80", "\xEF\xBF\xBE", "\xF4\x90\x80\x80",
    };
    for (const char* place : places) {
        for (const std::string& bytes : wrong) {
            std::string bad = place;
            bad.replace(bad.find('@'), 1, bytes);
            SCOPED_TRACE(::testing::PrintToString(bad));
            std::string whole;
            ASSERT_EQ(ByBlocks(bad, {1 << 20}, &whole).back(), "error");
            for (std::size_t k = 1; k < bad.size(); ++k) {
                SCOPED_TRACE(k);
                for (const std::vector<std::size_t>& sizes :
                     {std::vector<std::size_t>{k, bad.size()}, std::vector<std::size_t>{k, 1}}) {
                    std::string error;
                    const Events events = ByBlocks(bad, sizes, &error);
                    EXPECT_EQ(events.back(), "error");
                    EXPECT_EQ(error, whole);
                    for (const std::string& event : events) {
                        EXPECT_EQ(event.find(bytes), std::string::npos) << event;
                    }
                }
            }
        }
    }
}

// Entities expand to no more than a few times the bytes read, with no more work; a text grown
// by them is bounded as a token is, and no entity is expanded inside itself.
TEST(XmlStream, entities_expand_in_bounds_of_the_part) {
    const auto repeated = [](std::string_view text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    };
    const auto read = [](const std::string& document) {
        std::string error;
        std::size_t cells = 0;
        std::size_t at = 0;
        try {
            XmlStream xml([&](std::string& out) {
                out = document.substr(at, 1 << 18);
                at += out.size();
                return !out.empty();
            });
            while (xml.next()) {
                cells += xml.isCharacters() ? 1 : 0;
            }
        } catch (const XmlError& e) {
            return e.kind == XmlError::Kind::Amplified && e.detail.ends_with(" 4 倍")
                       ? std::string("amplified")
                   : e.kind == XmlError::Kind::Amplified ? "amplified: " + e.detail
                   : e.kind == XmlError::Kind::TooLong   ? std::string("too long")
                                                         : "malformed: " + e.detail;
        }
        return "read " + std::to_string(cells);
    };
    const std::string big = "<!DOCTYPE a [<!ENTITY e \"" + std::string(4096, 'x') + "\">]>";
    const std::string small = "<!DOCTYPE a [<!ENTITY e \"0123456789abcdef\">]>";
    std::string wide = "<!DOCTYPE a [<!ENTITY e0 \"\">";
    for (int i = 1; i <= 3; ++i) {
        wide += "<!ENTITY e" + std::to_string(i) + " \"" +
                repeated("&e" + std::to_string(i - 1) + ";", 1000) + "\">";
    }
    wide += "]>";
    std::string chain = "<!DOCTYPE a [<!ENTITY e0 \"x\">";
    for (std::size_t i = 1; i <= kMaxEntityDepth; ++i) {
        chain += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
    }
    chain += "]>";
    const struct {
        std::string document;
        std::string result;
    } cases[] = {
        // A 4 KiB entity referenced over and over: in one text, in many, in an attribute.
        {big + "<a>" + repeated("&e;", 5000) + "</a>", "amplified"},
        {big + "<a>" + repeated("<c>&e;</c>", 5000) + "</a>", "amplified"},
        {big + "<a v=\"" + repeated("&e;", 5000) + "\"/>", "amplified"},
        // Nested wide, expanding to nothing: the work is what is bounded.
        {wide + "<a>&e3;</a>", "amplified"},
        // Within a few times the part: read, however many references.
        {small + "<a>" + repeated("<c>&e;</c>", 200000) + "</a>", "read 200000"},
        // A text grown past a token's bound, by a part large enough for its expansions.
        {big + "<a>" + std::string(4 << 20, ' ') + "<b>" + repeated("&e;", 4200) + "</b></a>",
         "amplified: 在第 " + std::to_string(big.size() + 3 + (4 << 20) + 3 + 1) +
             " 个字节处，一段展开后超过 16 MB"},
        // So are an element's values together.
        {big + "<a>" + std::string(4 << 20, ' ') + "<b" +
             [&] {
                 std::string values;
                 for (int i = 0; i < 1000; ++i) {
                     values += " v" + std::to_string(i) + "=\"" + repeated("&e;", 5) + "\"";
                 }
                 return values;
             }() +
             "/></a>",
         "amplified: 在第 " + std::to_string(big.size() + 3 + (4 << 20) + 1) +
             " 个字节处，一段展开后超过 16 MB"},
        {"<!DOCTYPE a [<!ENTITY e \"a&e;\">]><a>&e;</a>",
         "malformed: 在第 37 个字节处：实体“e”引用了自己"},
        {"<!DOCTYPE a [<!ENTITY e \"&f;\"><!ENTITY f \"&e;\">]><a v=\"&e;\"/>",
         "malformed: 在第 50 个字节处：实体“e”引用了自己"},
        {chain + "<a>&e" + std::to_string(kMaxEntityDepth - 1) + ";</a>", "read 1"},
        {chain + "<a>&e" + std::to_string(kMaxEntityDepth) + ";</a>",
         "malformed: 在第 " + std::to_string(chain.size() + 4) + " 个字节处：实体“e0”套得太深"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.substr(0, 200));
        EXPECT_EQ(read(c.document), c.result);
    }
}

TEST(XmlStream, parts_in_other_encodings_read_as_their_utf8_twins) {
    const QString text = QStringLiteral("<a v=\"é\">缩率 ü</a>");
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
    std::string utf16le = "\xFF\xFE";
    for (const QChar c : text) {
        utf16le += static_cast<char>(c.unicode() & 0xFF);
        utf16le += static_cast<char>(c.unicode() >> 8);
    }
    EXPECT_EQ(ByStream(latin1, 5), (Events{"start a {}", "text \xC3\xA9", "end a"}));
    EXPECT_EQ(ByStream(utf16le, 7),
              (Events{"start a {} v=\xC3\xA9", "text " + text.mid(9, 4).toStdString(), "end a"}));
    // A character past the basic plane reads whole whichever byte a block ends on; a
    // surrogate without its pair, or a last byte without its pair, is refused in any blocks.
    const auto utf16 = [](std::u16string_view units) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : units) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    for (const std::size_t block : {1, 2, 3, 5}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(ByStream(utf16(u"<a>\U0001F600</a>"), block),
                  (Events{"start a {}", "text \xF0\x9F\x98\x80", "end a"}));
        // Refused before any text, whatever tokens came before.
        const auto refusedBeforeText = [](const Events& events) {
            return !events.empty() && events.back() == "error" &&
                   std::none_of(events.begin(), events.end(),
                                [](const std::string& e) { return e.starts_with("text"); });
        };
        EXPECT_TRUE(refusedBeforeText(ByStream(utf16(u"<a>\xD83D</a>"), block)));
        EXPECT_TRUE(refusedBeforeText(ByStream(utf16(u"<a>\xDE00</a>"), block)));
        EXPECT_EQ(ByStream(utf16(u"<a/>") + "x", block), (Events{"start a {}", "end a", "error"}));
    }
    // An encoding nobody knows is named in the refusal only as far as its name is text.
    std::string said;
    EXPECT_EQ(ByBlocks("<?xml version=\"1.0\" encoding=\"x\xE4\x01y\"?><a/>", {64}, &said),
              Events{"error"});
    EXPECT_EQ(said, "在第 1 个字节处：不认识的编码“x??y”");
    // The declaration is found however the blocks fall, one byte at a time too.
    said.clear();
    EXPECT_EQ(ByBlocks("<?xml version=\"1.0\" encoding=\"no-such\"?><a/>", {1}, &said),
              Events{"error"});
    EXPECT_EQ(said, "在第 1 个字节处：不认识的编码“no-such”");
}

// The reader on the reading thread takes a row whole; another thread reads it apart.
TEST(XmlStream, an_element_taken_whole_reads_as_it_did_in_place) {
    const std::string document =
        "<s xmlns=\"u\"><r n=\"1\"><c t=\"s\"><v>1</v></c><!-- > --><c a='>'/><![CDATA[</r>]]>"
        "<?p </r>?></r><r n=\"2\"/><r n=\"3\">x&amp;y</r></s>";
    for (const std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
        SCOPED_TRACE(block);
        std::size_t at = 0;
        XmlStream xml([&](std::string& out) {
            out = document.substr(at, block);
            at += out.size();
            return !out.empty();
        });
        std::vector<std::string> taken;
        std::vector<std::string> after;
        while (xml.next()) {
            if (xml.start("r")) {
                taken.emplace_back();
                xml.takeElement(taken.back(), 1 << 20);
            } else if (xml.isEnd()) {
                after.emplace_back(xml.name());
            }
        }
        EXPECT_EQ(after, (std::vector<std::string>{"s"}));
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(taken[1], "<r n=\"2\"/>");
        Events events;
        XmlStream row(taken[0]);
        for (const std::string& bytes : taken) {
            row.reset(bytes);
            while (row.next()) {
                if (row.isStart()) {
                    events.push_back("start " + std::string(row.name()) + " " +
                                     std::string(row.attribute("n")) +
                                     std::string(row.attribute("a")));
                } else if (row.isCharacters()) {
                    AddText(events, std::string(row.text()));
                }
            }
        }
        EXPECT_EQ(events, (Events{"start r 1", "start c ", "start v ", "text 1", "start c >",
                                  "text </r>", "start r 2", "start r 3", "text x&y"}));
    }
    // The DTD's entities are expanded in what is taken, and read apart as they read in place.
    const std::string entities =
        "<!DOCTYPE s [<!ENTITY e \"a&amp;b&lt;c&#13;d&#9;e&#10;f&quot;g'h>\">"
        "<!ENTITY n \"[&e;]\">]><s><r v=\"&e;|&n;&amp;\" w='&n;'>x&e;y<b c=\"&n;\"/>&n;&lt;"
        "<![CDATA[&e;]]><!-- &e; --><?p &e;?>\r\n</r><r/><r v=\"&e;\"/></s>";
    for (const std::size_t block : {std::size_t{1}, std::size_t{1} << 20}) {
        SCOPED_TRACE(block);
        Events inPlace;
        Events apart;
        for (const bool take : {false, true}) {
            std::size_t at = 0;
            XmlStream xml([&](std::string& out) {
                out = entities.substr(at, block);
                at += out.size();
                return !out.empty();
            });
            std::size_t depth = 0;
            while (xml.next()) {
                if (take && xml.start("r")) {
                    std::string bytes;
                    xml.takeElement(bytes, 1 << 20);
                    XmlStream row(bytes);
                    while (row.next()) {
                        Record(row, apart);
                    }
                    continue;
                }
                depth += xml.start("r") ? 1 : 0;
                if (!take && depth > 0) {
                    Record(xml, inPlace);
                }
                depth -= xml.end("r") ? 1 : 0;
            }
        }
        EXPECT_EQ(apart, inPlace);
        ASSERT_GT(inPlace.size(), 2u);
        EXPECT_EQ(inPlace[0],
                  "start r {} v=a&b<c d e f\"g'h>|[a&b<c d e f\"g'h>]& "
                  "w=[a&b<c d e f\"g'h>]");
        EXPECT_EQ(inPlace[1], "text xa&b<c\nd\te\nf\"g'h>y");
    }

    // What is wrong in a row is found where it is read apart.
    XmlStream row(std::string_view("<r><c></r>"));
    EXPECT_THROW(while (row.next()){}, XmlError);
}

// Bounds: each refusal comes after reading a bounded amount.
TEST(XmlStream, hostile_parts_are_refused_in_bounds) {
    const auto kindOf = [](const std::string& document, std::size_t most = kMaxXmlToken) {
        std::size_t at = 0;
        try {
            XmlStream xml([&](std::string& out) {
                out = document.substr(at, 1 << 18);
                at += out.size();
                return !out.empty();
            });
            while (xml.next()) {
                if (xml.start("row")) {
                    std::string bytes;
                    xml.takeElement(bytes, most);
                }
            }
        } catch (const XmlError& e) {
            return e.kind == XmlError::Kind::TooLong      ? std::string("too long")
                   : e.kind == XmlError::Kind::Incomplete ? std::string("incomplete")
                                                          : "malformed: " + e.detail;
        }
        return std::string("read");
    };
    const std::string spaces(kMaxXmlToken + (1 << 20), ' ');
    EXPECT_EQ(kindOf("<a><b/>" + spaces + "</a>"), "too long");
    EXPECT_EQ(kindOf("<a " + spaces + "/>"), "too long");
    EXPECT_EQ(kindOf("<a><row>" + std::string(1 << 20, 'x') + "</row></a>", 1 << 19), "too long");
    EXPECT_EQ(kindOf("<a><row>" + std::string(1 << 20, 'x') + "</row></a>", 1 << 21), "read");
    std::string deep;
    for (std::size_t i = 0; i <= kMaxXmlDepth; ++i) {
        deep += "<a>";
    }
    EXPECT_TRUE(kindOf(deep).starts_with("malformed: ")) << kindOf(deep);
    EXPECT_TRUE(kindOf("<x><row>" + deep + "</row></x>").starts_with("malformed: "));
    // A billion laughs: each entity ten of the one before.
    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            laughs += "&l" + std::to_string(i - 1) + ";";
        }
        laughs += "\">";
    }
    laughs += "]><a>&l9;</a>";
    EXPECT_TRUE(kindOf(laughs).starts_with("malformed: ")) << kindOf(laughs);
    EXPECT_TRUE(kindOf("<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>").starts_with("malformed"));
    EXPECT_TRUE(
        kindOf("<!DOCTYPE a [<!ENTITY e \"&#60;b/>\">]><a>&e;</a>").starts_with("malformed"));
    EXPECT_TRUE(kindOf("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>").starts_with("malformed"));
    // Rows taken whole have their entities expanded in the same bounds.
    std::string rows = "<!DOCTYPE a [<!ENTITY e \"" + std::string(4096, 'x') + "\">]><a>";
    for (int i = 0; i < 5000; ++i) {
        rows += "<row>&e;</row>";
    }
    EXPECT_TRUE(kindOf(rows + "</a>").ends_with("已超过读到的内容的 4 倍")) << kindOf(rows);
    // A row is bounded with its entities expanded.
    const std::string wide = "<!DOCTYPE a [<!ENTITY e \"" + std::string(4096, 'x') + "\">]><a>" +
                             std::string(1 << 20, ' ') + "<row>";
    const std::size_t most = std::string_view("<row></row>").size() + 15 + 4096;
    EXPECT_EQ(kindOf(wide + std::string(15, 'x') + "&e;</row></a>", most), "read");
    EXPECT_EQ(kindOf(wide + std::string(16, 'x') + "&e;</row></a>", most), "too long");

    // What open elements and the DTD keep is bounded however the part is made; at the bound
    // it is read.
    const auto attributes = [](std::size_t count, std::string_view format) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            std::string one(format);
            one.replace(one.find('#'), 1, std::to_string(i));
            out += " " + one;
        }
        return out;
    };
    const auto entities = [](std::size_t count) {
        std::string out = "<!DOCTYPE a [";
        for (std::size_t i = 0; i < count; ++i) {
            out += "<!ENTITY e" + std::to_string(i) + " \"x\">";
        }
        return out + "]>";
    };
    std::string namespaces;
    for (std::size_t i = 0; i < kMaxXmlNamespaces; ++i) {
        namespaces += "<a xmlns=\"u\">";
    }
    const std::string name(kMaxXmlName, 'n');
    const struct {
        std::string document;
        std::string kind;
    } bounded[] = {
        {"<" + name + "/>", "read"},
        {"<" + name + "n/>", "malformed: 在第 1 个字节处：元素的名字超过 1024 个字节"},
        {"<a " + name + "=\"\"/>", "read"},
        {"<a " + name + "n=\"\"/>", "malformed: 在第 1 个字节处：元素“a”的属性名超过 1024 个字节"},
        {"<a" + attributes(kMaxXmlAttributes, "v#=\"\"") + "/>", "read"},
        {"<a" + attributes(kMaxXmlAttributes + 1, "v#=\"\"") + "/>",
         "malformed: 在第 1 个字节处：元素“a”的属性超过 1024 个"},
        {"<a" + attributes(kMaxXmlNamespaces, "xmlns:p#=\"u\"") + "/>", "read"},
        {"<a" + attributes(kMaxXmlNamespaces + 1, "xmlns:p#=\"u\"") + "/>",
         "malformed: 在第 1 个字节处：同时有效的命名空间声明超过 256 个"},
        {namespaces + "<b xmlns=\"u\"/>", "malformed: 在第 " +
                                              std::to_string(namespaces.size() + 1) +
                                              " 个字节处：同时有效的命名空间声明超过 256 个"},
        {"<a xmlns=\"" + std::string(kMaxXmlNamespaceUri + 1, 'u') + "\"/>",
         "malformed: 在第 1 个字节处：命名空间的名字超过 4096 个字节"},
        {entities(kMaxXmlEntities) + "<a/>", "read"},
        {entities(kMaxXmlEntities + 1) + "<a/>",
         "malformed: 在第 1 个字节处：DTD 声明了超过 1024 个实体"},
    };
    for (const auto& c : bounded) {
        SCOPED_TRACE(c.document.substr(0, 100));
        EXPECT_EQ(kindOf(c.document), c.kind);
    }
}

}  // namespace
}  // namespace vantrel::plan
