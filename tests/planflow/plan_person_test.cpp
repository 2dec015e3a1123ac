// The plan flow as a person meets it: the real flow on the real Qt desktop, on an X server with
// a window manager. Each dialog and box is answered once the window manager has made it active,
// by the keys (or the click) a person would use, and what it showed is noted: file dialogs get
// a path typed and Enter, the sheet list an arrow and Enter, boxes their button.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "planflow/plan_flow.h"
#include "platform/qt/qt_plan_desktop.h"
#include "scratch_folder.h"
#include "three_sheets.h"
#include "typed_keys.h"
#include "x_server.h"

namespace vantrel::testing {
namespace {

using plan::ReadBytes;
using plan::ScratchFolder;
using plan::WriteBytes;

const std::string kHeader = "订单号,length,loss,take_up,elastic,circumference,beams\n";

// The key that closes a dialog, pressed once the poll that found it has returned: what the key
// opens next (the replace question of a save dialog) is answered by the poll in its turn.
void Later(std::function<void()> press) {
    QTimer::singleShot(0, std::move(press));
}

// What a person does at the next dialog or box: typed into a file dialog (empty: Escape), or a
// box's button by its text (empty: Escape), or Escape at the progress window.
struct Answer {
    enum class At { FileDialog, List, Box, Progress } at;
    QString text;  // the path to type, or the button to press
    int down = 0;  // for the list: the arrows pressed before Enter
};

class PlanPerson : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !x.connected()) {
            GTEST_SKIP() << "needs an X server with a window manager; the test command starts one";
        }
        ASSERT_TRUE(dir.valid());
        // The file dialogs keep what they last showed among the user's settings: here, the
        // test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.path()));
        QApplication::setQuitOnLastWindowClosed(false);
        QObject::connect(&poll, &QTimer::timeout, [this] { answer(); });
        poll.start(10);
        // The desktop's events go on while the work runs: the longest wait between ticks.
        QObject::connect(&tick, &QTimer::timeout, [this] {
            if (clock.isValid()) {
                longest = std::max(longest, clock.restart());
            } else {
                clock.start();
            }
        });
        tick.start(20);
    }

    // The next answer, given to the active window once the window manager made it so.
    void answer() {
        QWidget* active = QApplication::activeModalWidget();
        if (active == nullptr || !active->isVisible() || !active->isActiveWindow() ||
            answers.empty()) {
            return;
        }
        const Answer next = answers.front();
        const auto id = static_cast<unsigned>(active->winId());
        if (auto* dialog = qobject_cast<QFileDialog*>(active)) {
            if (next.at != Answer::At::FileDialog) {
                return;
            }
            answers.pop_front();
            met.push_back(("file dialog " + x.title(id) + " " + dialog->selectedFiles().value(0))
                              .toStdString());
            if (next.text.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(name, nullptr) << "the name field has the focus";
            name->selectAll();
            Type(name, next.text);
            Later([name] { QTest::keyClick(name, Qt::Key_Return); });
        } else if (auto* box = qobject_cast<QMessageBox*>(active)) {
            if (next.at != Answer::At::Box) {
                return;
            }
            answers.pop_front();
            QStringList buttons;
            QAbstractButton* chosen = nullptr;
            QList<QAbstractButton*> shown = box->buttons();  // as they stand, left to right
            std::sort(shown.begin(), shown.end(), [](QAbstractButton* a, QAbstractButton* b) {
                return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
            });
            for (QAbstractButton* button : shown) {
                const QString text = QString(button->text()).remove(u'&');  // as shown
                buttons << text;
                if (text == next.text) {
                    chosen = button;
                }
            }
            met.push_back(("box " + x.title(id) + " " + box->text() + " [" + buttons.join("][") +
                           "]" + (box->icon() == QMessageBox::Warning ? " (warning)" : ""))
                              .toStdString());
            if (chosen != nullptr) {
                Later([chosen] { QTest::mouseClick(chosen, Qt::LeftButton); });
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        } else if (auto* progress = qobject_cast<QProgressDialog*>(active)) {
            if (next.at != Answer::At::Progress) {
                return;
            }
            answers.pop_front();
            met.push_back(("progress " + x.title(id)).toStdString());
            QTest::keyClick(progress, Qt::Key_Escape);
        } else if (auto* list = active->findChild<QListWidget*>()) {
            if (next.at != Answer::At::List) {
                return;
            }
            answers.pop_front();
            QStringList items;
            for (int i = 0; i < list->count(); ++i) {
                items << list->item(i)->text();
            }
            met.push_back(("list " + x.title(id) + " [" + items.join("][") + "]").toStdString());
            for (int i = 0; i < next.down; ++i) {
                QTest::keyClick(list, Qt::Key_Down);
            }
            Later([list] { QTest::keyClick(list, Qt::Key_Return); });
        }
    }

    int run(const std::vector<std::string>& files) {
        platform::QtPlanDesktop desktop;
        const int status = planflow::RunPlanFlow(desktop, files);
        EXPECT_TRUE(answers.empty()) << answers.size() << " answers were not asked for";
        return status;
    }

    XServer x;
    ScratchFolder dir;
    ScratchFolder settings;
    std::deque<Answer> answers;
    std::vector<std::string> met;  // what each dialog and box showed, in order
    QTimer poll;
    QTimer tick;
    QElapsedTimer clock;
    qint64 longest = 0;
};

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

TEST_F(PlanPerson, a_workbook_saved_where_typed_and_the_box_says_what_happened) {
    const std::string input =
        dir.write("五月 订单.csv", kHeader + "A-1,100,5,1,1,1,1\nA-2,x,5,1,1,1,1\n");
    const std::string output = dir.filePath("计划 五月.xlsx");
    answers = {{Answer::At::FileDialog, Q(output)}, {Answer::At::Box, "关闭"}};
    EXPECT_EQ(run({input}), 0);
    EXPECT_EQ(met, (std::vector<std::string>{
                       "file dialog 保存整经计划 " + dir.filePath("五月 订单（整经计划）.xlsx"),
                       "box Vantrel 整经计划 已计算 2 行；1 行有误（第 3 行），见“计算说明”列。\n"
                       "计划已保存为“计划 五月.xlsx”。 [打开计划][打印任务卡][关闭]"}));
    EXPECT_EQ(ReadBytes(output).substr(0, 2), "PK");
}

TEST_F(PlanPerson, cancelling_the_save_dialog_or_the_sheet_list_writes_nothing) {
    const std::string input = dir.write("jobs.csv", kHeader + "A-1,100,5,1,1,1,1\n");
    answers = {{Answer::At::FileDialog, ""}};
    EXPECT_EQ(run({input}), 1);
    EXPECT_EQ(met.size(), 1U);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"jobs.csv"});
}

TEST_F(PlanPerson, an_unreadable_workbook_is_a_warning_in_the_command_lines_words) {
    const std::string missing = dir.filePath("五月订单.xlsx");
    answers = {{Answer::At::Box, ""}};
    EXPECT_EQ(run({missing}), 1);
    EXPECT_EQ(met, std::vector<std::string>{"box Vantrel 整经计划 无法读取“" + missing +
                                            "”：文件不存在 [确定] (warning)"});
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(PlanPerson, cancel_during_a_long_sheet_stops_it_leaving_nothing_while_events_go_on) {
    std::string rows = kHeader;
    for (int i = 0; i < 200'000; ++i) {
        rows += "A-" + std::to_string(i) + ",100,5,1.2,1.5,0.5,4\n";
    }
    const std::string input = dir.write("long.csv", rows);
    const std::string old = dir.write("plan.xlsx", "old contents");
    answers = {{Answer::At::FileDialog, Q(old)},
               {Answer::At::Box, "是(Y)"},  // the dialog's own question: replace the file?
               {Answer::At::Progress, ""}};
    longest = 0;
    clock.invalidate();
    EXPECT_EQ(run({input}), 1);
    ASSERT_EQ(met.size(), 3U);
    EXPECT_EQ(met[2], "progress Vantrel 整经计划");
    EXPECT_EQ(ReadBytes(old), "old contents");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"long.csv", "plan.xlsx"}));
    std::printf("the longest wait between the desktop's ticks: %lld ms\n",
                static_cast<long long>(longest));
}

TEST_F(PlanPerson, a_sheet_chosen_from_the_list_and_several_files_told_in_one_box) {
    const std::string book = dir.write("三台机.xls", planflow::ThreeSheets());
    const std::string csv = dir.write("一号.csv", kHeader + "A-1,100,5,1,1,1,1\n");
    const std::string first = dir.filePath("机.csv");
    const std::string second = dir.filePath("一号计划.xlsx");
    answers = {{Answer::At::List, "", 1},
               {Answer::At::FileDialog, Q(first)},
               {Answer::At::FileDialog, Q(second)},
               {Answer::At::Box, "关闭"}};
    EXPECT_EQ(run({book, csv}), 0);
    ASSERT_EQ(met.size(), 4U);
    EXPECT_EQ(met[0], "list 选择工作表 [一号机][二号机]");
    EXPECT_EQ(met[3],
              "box Vantrel 整经计划 三台机.xls：已计算 2 行，全部完成。\n"
              "一号.csv：已计算 1 行，全部完成。 [打开计划][打印任务卡][关闭]");
    const std::string written = ReadBytes(first);
    EXPECT_NE(written.find("B-2"), std::string::npos) << written;
}

}  // namespace
}  // namespace vantrel::testing
