// The planning program against the window itself: the same six texts give the same three
// result texts, and the notes carry the same prompts and warnings the window shows in boxes.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include "main_form_fixture.h"
#include "plan/text.h"
#include "plan/work/run.h"
#include "sheet_in_memory.h"

namespace vantrel::testing {
namespace {

using plan::Kept;
using plan::Rows;

using Agreement = MainFormTest;

TEST_F(Agreement, every_row_gives_the_windows_texts_prompts_and_warnings) {
    const std::array<const char*, 6> names{"Text1", "Text2", "Text3", "Text4", "Text5", "Text9"};
    const std::vector<std::array<QString, 6>> rows{
        {"100", "5", "1", "1", "1", "1"},                 // the start texts
        {"1000", "3", "1.2", "1.5", "0.5", "4"},          // the worked example
        {"", "", "", "", "", ""},                         // every field empty
        {"500", "5", "", "1", "", "2"},                   // some empty
        {"200", "120", "6", "0.5", "0.2", "0"},           // every range broken; zero beams
        {"100", "5", "1", "1", "0", "3"},                 // zero circumference
        {"1E300", "5", "5", "5", "0.3", "1"},             // beyond the double range
        {"0.000001", "0", "1", "1", "5", "100"},          // tiny
        {"5.", ".5", "007", " 1.5 ", "1e0", "3.49"},      // number forms
        {"2.4999999999999996", "0", "1", "1", "1", "1"},  // the display chain rounds twice
    };
    std::vector<plan::Row> sheet{{{"目标织带长度"},
                                  {"正常损耗"},
                                  {"缩率"},
                                  {"松紧带开度"},
                                  {"整经机压轮周长"},
                                  {"设定盘头数"},
                                  {"订单号"}}};
    // Each row has an order number, so that a row of six empty fields is still a job.
    for (const auto& texts : rows) {
        plan::Row row;
        for (const QString& t : texts) {
            row.push_back({t.toStdString(), std::nullopt});
        }
        row.push_back({"A-" + std::to_string(sheet.size()), std::nullopt});
        sheet.push_back(row);
    }
    Rows in(sheet);
    Kept out;
    std::vector<plan::CardJob> cards;
    plan::RunOptions options;
    options.cards = &cards;
    const plan::RunSummary summary = plan::RunSheet(in, out, options);
    EXPECT_EQ(summary.rows, static_cast<std::int64_t>(rows.size()));
    EXPECT_EQ(summary.errors, 0);
    ASSERT_EQ(out.rows.size(), rows.size() + 1);

    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(QStringList(rows[r].begin(), rows[r].end()).join(u' ').toStdString());
        desktop.take();
        for (std::size_t i = 0; i < names.size(); ++i) {
            field(names[i]).setText(rows[r][i]);
        }
        form->findChild<QAbstractButton*>(QStringLiteral("Command1"))->click();
        QStringList shown;
        for (const DesktopCall& call : desktop.take()) {
            shown << QString::fromStdU16String(call.text);
        }
        const plan::Row& written = out.rows[r + 1];
        EXPECT_EQ(
            QString::fromStdString(written[7].text + '|' + written[8].text + '|' + written[9].text),
            results());
        // Each note is a box's text, in the order the boxes came; a range warning after the
        // label of its field.
        QStringList notes = QString::fromStdString(written[10].text)
                                .split(QStringLiteral("；"), Qt::SkipEmptyParts);
        for (QString& note : notes) {
            if (const qsizetype colon = note.indexOf(u'：'); colon >= 0) {
                note = note.mid(colon + 1);
            }
        }
        EXPECT_EQ(notes, shown);
        // The row is written back with the window's texts, as typed; the card marks as
        // defaulted the fields the window filled in.
        ASSERT_EQ(cards.size(), rows.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(QString::fromStdString(written[i].text), rows[r][i]);
            EXPECT_EQ(cards[r].result.defaulted[i],
                      rows[r][i].isEmpty() && field(names[i]).text() == u"1")
                << names[i];
        }
    }
}

// A text the window would have refused as typed makes the row an error, named in its notes;
// the other rows are worked out.
TEST(Plan, a_field_that_is_not_a_number_is_an_error_of_its_row_only) {
    Rows in({{{"订单号"},
              {"length"},
              {"loss"},
              {"缩率"},
              {"elastic"},
              {"circumference"},
              {"设定盘头数"}},
             {{"A-1"}, {}, {}, {"1,5"}, {}, {}, {"2"}},
             {{"A-2"}, {}, {}, {"1.5"}, {}, {}, {"2"}}});
    Kept out;
    std::vector<std::string> told;
    plan::RunOptions options;
    options.onError = [&](const std::string& where, const std::vector<std::string>& notes) {
        told.push_back(where + ' ' + plan::Joined(notes, ";"));
    };
    const plan::RunSummary summary = plan::RunSheet(in, out, options);
    EXPECT_EQ(summary.errors, 1);
    EXPECT_EQ(told, std::vector<std::string>{"第 2 行 缩率：“1,5”不是数字"});
    ASSERT_EQ(out.rows.size(), 3u);
    EXPECT_EQ(out.rows[1][0].text, "A-1") << "passed through in place";
    EXPECT_EQ(out.rows[1][7].text + out.rows[1][8].text + out.rows[1][9].text, "");
    EXPECT_NE(out.rows[1][10].text.find("“1,5”"), std::string::npos) << out.rows[1][10].text;
    // Empty cells are empty fields: length 0, loss 0, the rest defaulted.
    EXPECT_EQ(out.rows[2][7].text + '|' + out.rows[2][8].text + '|' + out.rows[2][9].text, "0|2|0");
    ASSERT_TRUE(out.rows[2][7].number.has_value()) << "a figure, a number in a workbook";
}

}  // namespace
}  // namespace vantrel::testing
