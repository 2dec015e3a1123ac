// The plan flow's desktop for real, offscreen: the list and the boxes answered as a user would,
// the progress dialog over work on a thread of its own, the file dialogs driven with keys, the
// user's program for a file started through GIO, and the print dialog in front of the job
// cards (to a file, and to the private CUPS queue the test command sets up).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "modal_answer.h"
#include "typed_keys.h"
#include "platform/qt/qt_plan_desktop.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using platform::FileType;
using platform::Progress;
using platform::QtPlanDesktop;
using platform::SummaryChoice;

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The keys pressed in the dialog go to the widget that has its focus, as a user's do.
void Press(QDialog& dialog, std::initializer_list<Qt::Key> keys) {
    for (const Qt::Key key : keys) {
        QWidget* focus = dialog.focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &dialog, key);
    }
}

// A dialog the answer should have closed fails the case after a while, and is closed.
void FailIfStillOpen(QDialog& dialog) {
    QTimer::singleShot(10'000, &dialog, [&dialog] {
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            dialog.reject();
        }
    });
}

// The list ---------------------------------------------------------------------------------

TEST(PlanDesktopList, answers_the_row_chosen_with_keys_or_a_double_click_and_none_when_cancelled) {
    const std::vector<std::string> sheets{"一月", "二月", "三月"};
    struct Case {
        const char* name;
        std::function<void(QDialog&)> answer;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"Enter takes the first", [](QDialog& d) { Press(d, {Qt::Key_Return}); }, 0},
        {"Down, Enter",
         [](QDialog& d) {
             Press(d, {Qt::Key_Down, Qt::Key_Return});
         },
         1},
        {"Down, Down, Enter",
         [](QDialog& d) {
             Press(d, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
         },
         2},
        {"Escape", [](QDialog& d) { Press(d, {Qt::Key_Escape}); }, std::nullopt},
        {"Down, Escape",
         [](QDialog& d) {
             Press(d, {Qt::Key_Down, Qt::Key_Escape});
         },
         std::nullopt},
        {"a double click on the third",
         [](QDialog& d) {
             // As the window system has it: press, release, then the second press as a
             // double click, release.
             auto* list = d.findChild<QListWidget*>();
             const QPoint at = list->visualItemRect(list->item(2)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
         },
         2},
        {"Cancel clicked after Down",
         [](QDialog& d) {
             Press(d, {Qt::Key_Down});
             for (QPushButton* button : d.findChildren<QPushButton*>()) {
                 if (button->text().contains(u"取消")) {
                     button->click();
                 }
             }
         },
         std::nullopt},
    };
    QtPlanDesktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswer<QDialog> answer([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "选择工作表");
            auto* prompt = dialog.findChild<QLabel*>();
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->text(), "“订单.xlsx”中有几张表头相同的工作表，请选择一张：");
            auto* list = dialog.findChild<QListWidget*>();
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 3);
            EXPECT_EQ(list->item(1)->text(), "二月");
            EXPECT_EQ(list->currentRow(), 0) << "the first is preselected";
            EXPECT_EQ(dialog.focusWidget(), list) << "the keys go to the list";
            c.answer(dialog);
            FailIfStillOpen(dialog);
        });
        EXPECT_EQ(desktop.chooseOne("选择工作表",
                                    "“订单.xlsx”中有几张表头相同的工作表，请选择一张：", sheets),
                  c.chosen);
        EXPECT_TRUE(answer.answered());
    }
}

// The boxes --------------------------------------------------------------------------------

QStringList SortedTexts(const QMessageBox& box) {
    QStringList texts;
    for (const QAbstractButton* button : box.buttons()) {
        texts << button->text();
    }
    texts.sort();
    return texts;
}

TEST(PlanDesktopSummary, shows_the_buttons_asked_for_and_answers_the_one_pressed) {
    struct Case {
        bool canOpen;
        bool canPrint;
        QStringList buttons;
    };
    const Case cases[] = {
        {true, true, {"打开计划", "打印任务卡", "关闭"}},
        {true, false, {"打开计划", "关闭"}},
        {false, true, {"打印任务卡", "关闭"}},
        {false, false, {"关闭"}},
    };
    const std::map<QString, SummaryChoice> meaning{{"打开计划", SummaryChoice::OpenPlan},
                                                   {"打印任务卡", SummaryChoice::PrintCards},
                                                   {"关闭", SummaryChoice::Close}};
    // Closed otherwise than by a button of its own: Escape, Enter (关闭 is the default), the
    // window's close box.
    const std::pair<const char*, std::function<void(QMessageBox&)>> otherwise[] = {
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"close box", [](QMessageBox& box) { box.close(); }},
    };
    QtPlanDesktop desktop;
    const std::string text = "已写出 3 个计划，其中 1 行有错误。";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.join(u' ').toStdString());
        QStringList expected = c.buttons;
        expected.sort();
        auto looked = [&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "计划完成");
            EXPECT_EQ(box.text(), QString::fromStdString(text));
            EXPECT_EQ(box.icon(), QMessageBox::Information);
            EXPECT_EQ(SortedTexts(box), expected);
            ASSERT_NE(box.defaultButton(), nullptr);
            EXPECT_EQ(box.defaultButton()->text(), "关闭");
        };
        for (const QString& pressed : c.buttons) {
            SCOPED_TRACE(pressed.toStdString());
            ModalAnswer answer([&](QMessageBox& box) {
                looked(box);
                for (QAbstractButton* button : box.buttons()) {
                    if (button->text() == pressed) {
                        button->click();
                    }
                }
            });
            EXPECT_EQ(desktop.showSummary("计划完成", text, c.canOpen, c.canPrint),
                      meaning.at(pressed));
            EXPECT_TRUE(answer.answered());
        }
        for (const auto& [how, close] : otherwise) {
            SCOPED_TRACE(how);
            ModalAnswer answer([&](QMessageBox& box) {
                looked(box);
                close(box);
            });
            EXPECT_EQ(desktop.showSummary("计划完成", text, c.canOpen, c.canPrint),
                      SummaryChoice::Close);
            EXPECT_TRUE(answer.answered());
        }
    }
}

TEST(PlanDesktopWarning, is_a_warning_box_with_ok) {
    QtPlanDesktop desktop;
    ModalAnswer answer([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "无法计划");
        EXPECT_EQ(box.text(), "“订单.xlsx”中没有表头含有“目标织带长度”的工作表。");
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(SortedTexts(box), QStringList{"确定"});
        QTest::keyClick(&box, Qt::Key_Return);
    });
    desktop.showWarning("无法计划", "“订单.xlsx”中没有表头含有“目标织带长度”的工作表。");
    EXPECT_TRUE(answer.answered());
}

// The progress dialog ----------------------------------------------------------------------

// Work threads that have ended: counted once the thread's own objects are gone, which is
// after its work has returned and before joining it returns.
std::atomic<int> threadsEnded{0};
struct CountsItsThreadsEnd {
    ~CountsItsThreadsEnd() { threadsEnded.fetch_add(1); }
};
void MarkThisThread() {
    thread_local CountsItsThreadsEnd mark;
    (void)mark;
}

bool ProgressShown() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(window) != nullptr && window->isVisible()) {
            return true;
        }
    }
    return false;
}

QPushButton* CancelButton(QProgressDialog& dialog) {
    return dialog.findChild<QPushButton*>();
}

TEST(PlanDesktopProgress, shows_after_half_a_second_what_the_work_told_and_cancels_it) {
    struct Case {
        const char* name;
        std::int64_t done;
        std::int64_t all;
        const char* label;
        double filled;  // the bar's part filled; negative: moving to and fro (rows not known)
        std::function<void(QProgressDialog&)> cancel;
        bool staysUntilStopped;
    };
    const Case cases[] = {
        {"more rows than an int counts, 取消 clicked", 1'500'000'000, 6'000'000'000,
         "正在计算：已完成 1500000000 / 6000000000 行", 0.25,
         [](QProgressDialog& d) { CancelButton(d)->click(); }, true},
        {"rows not known yet, Escape", 1200, 0, "正在计算：已完成 1200 行", -1,
         [](QProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"nothing told yet, the dialog closed", 0, 0, "正在准备…", -1,
         [](QProgressDialog& d) { d.close(); }, false},
    };
    QtPlanDesktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int ended = threadsEnded.load();
        std::atomic<bool> sawCancel{false};
        QElapsedTimer clock;
        qint64 shownAfter = -1;
        ModalAnswer<QProgressDialog> answer([&](QProgressDialog& dialog) {
            shownAfter = clock.elapsed();
            EXPECT_EQ(dialog.windowTitle(), "正在生成计划");
            EXPECT_EQ(dialog.labelText().toStdString(), c.label);
            auto* bar = dialog.findChild<QProgressBar*>();
            ASSERT_NE(bar, nullptr);
            if (c.filled < 0) {
                EXPECT_EQ(bar->maximum(), 0);
            } else {
                ASSERT_GT(bar->maximum(), 0);
                EXPECT_DOUBLE_EQ(static_cast<double>(bar->value()) / bar->maximum(), c.filled);
            }
            QPushButton* cancel = CancelButton(dialog);
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "取消");
            c.cancel(dialog);
            // The work is told on this thread at once; the dialog says it is stopping.
            EXPECT_EQ(dialog.labelText().toStdString(), "正在取消…");
            EXPECT_FALSE(cancel->isEnabled());
            EXPECT_EQ(dialog.isVisible(), c.staysUntilStopped);
        });
        clock.start();
        desktop.runWithProgress("正在生成计划", [&](Progress& progress) {
            MarkThisThread();
            progress.tell(c.done, c.all);
            QElapsedTimer waited;
            waited.start();
            while (!progress.cancelled() && waited.elapsed() < 60'000) {
                std::this_thread::sleep_for(1ms);
            }
            sawCancel = progress.cancelled();
        });
        EXPECT_TRUE(answer.answered());
        EXPECT_GE(shownAfter, 450) << "shown only once the work has lasted half a second";
        EXPECT_TRUE(sawCancel) << "the work saw cancelled()";
        EXPECT_EQ(threadsEnded.load(), ended + 1) << "the work's thread has ended";
        EXPECT_FALSE(ProgressShown());
    }
}

TEST(PlanDesktopProgress, work_over_within_half_a_second_shows_nothing_and_events_go_on) {
    QtPlanDesktop desktop;
    const int ended = threadsEnded.load();
    bool shown = false;
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        shown = shown || ProgressShown();
        ++ticks;
    });
    watch.start(5);
    int told = 0;
    desktop.runWithProgress("正在生成计划", [&](Progress& progress) {
        MarkThisThread();
        for (told = 1; told <= 100; ++told) {
            progress.tell(told, 100);
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_EQ(told, 101) << "the work ran to its end";
    EXPECT_FALSE(shown);
    EXPECT_GT(ticks, 0) << "the desktop's events were answered meanwhile";
    EXPECT_EQ(threadsEnded.load(), ended + 1);
}

TEST(PlanDesktopProgress, an_exception_of_the_work_comes_out_once_its_thread_has_ended) {
    QtPlanDesktop desktop;
    const int ended = threadsEnded.load();
    EXPECT_THROW(desktop.runWithProgress("正在生成计划",
                                         [](Progress&) {
                                             MarkThisThread();
                                             throw std::runtime_error("读不出第 3 行");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(threadsEnded.load(), ended + 1);
}

// The file dialogs -------------------------------------------------------------------------

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(PlanDesktopFiles, the_open_dialog_lists_the_types_and_answers_the_files_chosen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Touch(folder.filePath("订单.csv"));
    Touch(folder.filePath("二月.xlsx"));
    Touch(folder.filePath("说明.pdf"));  // not of the first type, which is chosen: not listed
    const FileType types[] = {
        {"工作簿和表格", {"*.xlsx", "*.xlsm", "*.xls", "*.ods", "*.csv", "*.txt"}},
        {"所有文件", {"*"}},
    };
    QtPlanDesktop desktop;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "two chosen");
        ModalAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "选择要计划的表格");
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
            EXPECT_EQ(dialog.nameFilters(),
                      (QStringList{"工作簿和表格 (*.xlsx *.xlsm *.xls *.ods *.csv *.txt)",
                                   "所有文件 (*)"}));
            auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            if (cancel) {
                QTest::keyClick(view, Qt::Key_Escape);
                return;
            }
            // The folder gone to (a user clicks through to it), then both its files clicked,
            // the second with Ctrl, and Enter.
            auto* files = qobject_cast<QFileSystemModel*>(view->model());
            ASSERT_NE(files, nullptr);
            bool listed = false;
            QObject::connect(files, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
                listed = listed || QDir(path) == QDir(folder.path());
            });
            dialog.setDirectory(folder.path());
            ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 10'000))
                << "the folder's files are not listed";
            EXPECT_EQ(files->rowCount(view->rootIndex()), 2);
            const auto at = [&](const QString& file) {
                return view->visualRect(files->index(folder.filePath(file))).center();
            };
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at("订单.csv"));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              at("二月.xlsx"));
            QTest::keyClick(view, Qt::Key_Return);
            FailIfStillOpen(dialog);
        });
        std::vector<std::string> chosen = desktop.chooseFiles("选择要计划的表格", types);
        std::sort(chosen.begin(), chosen.end());
        std::vector<std::string> expected;
        if (!cancel) {
            expected = {Utf8(folder.filePath("二月.xlsx")), Utf8(folder.filePath("订单.csv"))};
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(chosen, expected);
        EXPECT_TRUE(answer.answered());
    }
}

const FileType kSaveTypes[] = {
    {"Excel 工作簿", {"*.xlsx"}},
    {"CSV 文件", {"*.csv"}},
    {"所有文件", {"*"}},
};

TEST(PlanDesktopFiles, the_save_dialog_adds_the_chosen_types_suffix_to_a_name_typed_without_one) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        int typeDowns;      // Down pressed in the list of types, from the first
        const char* typed;  // null: the name proposed kept
        std::optional<const char*> saved;
    };
    const Case cases[] = {
        {"the name proposed", 0, nullptr, "订单-计划.xlsx"},
        {"typed without a suffix, the first type", 0, "月报", "月报.xlsx"},
        {"the second type chosen first", 1, "月报", "月报.csv"},
        {"the proposed name, the second type", 1, nullptr, "订单-计划.csv"},
        {"every file: none added", 2, "月报", "月报"},
        {"a suffix typed is kept", 0, "月报.txt", "月报.txt"},
        {"cancelled", 0, "月报", std::nullopt},
    };
    QtPlanDesktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "保存计划");
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.directory().canonicalPath(), QDir(folder.path()).canonicalPath());
            EXPECT_EQ(dialog.selectedNameFilter(), "Excel 工作簿 (*.xlsx)");
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(types, nullptr);
            ASSERT_NE(name, nullptr);
            for (int i = 0; i < c.typeDowns; ++i) {
                QTest::keyClick(types, Qt::Key_Down);
            }
            if (c.typed != nullptr) {
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                Type(name, QString::fromUtf8(c.typed));
            }
            QTest::keyClick(name, c.saved ? Qt::Key_Return : Qt::Key_Escape);
            FailIfStillOpen(dialog);
        });
        const std::optional<std::string> saved =
            desktop.chooseSaveFile("保存计划", Utf8(folder.path()), "订单-计划.xlsx", kSaveTypes);
        EXPECT_TRUE(answer.answered());
        if (c.saved) {
            EXPECT_EQ(saved, Utf8(folder.filePath(QString::fromUtf8(*c.saved))));
        } else {
            EXPECT_EQ(saved, std::nullopt);
        }
    }
}

TEST(PlanDesktopFiles, the_save_dialog_asks_before_replacing_the_file_the_suffix_makes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Touch(folder.filePath("月报.xlsx"));
    QtPlanDesktop desktop;
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replaced" : "not replaced, then cancelled");
        QString asked;
        ModalAnswer<QMessageBox> question([&](QMessageBox& box) {
            asked = box.text();
            box.button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        ModalAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            Type(name, QStringLiteral("月报"));
            QTest::keyClick(name, Qt::Key_Return);  // the question, answered above
            if (!replace) {
                EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for another name";
                QTest::keyClick(name, Qt::Key_Escape);
            }
            FailIfStillOpen(dialog);
        });
        const std::optional<std::string> saved =
            desktop.chooseSaveFile("保存计划", Utf8(folder.path()), "订单-计划.xlsx", kSaveTypes);
        EXPECT_TRUE(question.answered());
        EXPECT_TRUE(asked.contains(u"月报.xlsx")) << asked.toStdString();
        EXPECT_EQ(saved,
                  replace ? std::optional(Utf8(folder.filePath("月报.xlsx"))) : std::nullopt);
    }
}

// The user's program for a file ------------------------------------------------------------

// A desktop of the test's own for GIO (read once per process, at its first use): an
// application that keeps the path it was started with, the default for plain text.
TEST(PlanDesktopOpen, the_users_program_for_the_type_gets_the_file_and_a_failure_says_why) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString applications = home.filePath("data/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    const QString script = home.filePath("keep-path.sh");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "printf '%s' \"$1\" > \"$VANTREL_TEST_OPENED.part\" &&\n"
            "mv \"$VANTREL_TEST_OPENED.part\" \"$VANTREL_TEST_OPENED\"\n");
    }
    {
        QFile entry(applications + "/vantrel-test-keeper.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Keeper\n"
                                   "Exec=sh \"%1\" %f\nMimeType=text/plain;\nNoDisplay=true\n")
                        .arg(script)
                        .toUtf8());
    }
    {
        QFile defaults(home.filePath("config/mimeapps.list"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\ntext/plain=vantrel-test-keeper.desktop\n");
    }
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    const QString opened = home.filePath("opened");
    qputenv("VANTREL_TEST_OPENED", opened.toUtf8());

    // A name with a blank and Chinese in it: the file's address is escaped, its path is not.
    const QString plan = home.filePath("订单 计划.txt");
    {
        QFile file(plan);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("订单号,客户\n");
    }
    QtPlanDesktop desktop;
    EXPECT_EQ(desktop.openInUsersProgram(Utf8(plan)), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, 20'000))
        << "the program was not started";
    QFile got(opened);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(got.readAll()), plan);

    const std::optional<std::string> missing =
        desktop.openInUsersProgram(Utf8(home.filePath("不在这里.txt")));
    ASSERT_TRUE(missing.has_value());
    const QString why = QString::fromStdString(*missing);
    EXPECT_TRUE(why.startsWith("无法用默认程序打开“不在这里.txt”：")) << *missing;
    EXPECT_GT(why.size(), QStringLiteral("无法用默认程序打开“不在这里.txt”：").size())
        << "GIO's reason follows";
}

// The print dialog -------------------------------------------------------------------------

// One A4 page that says what it is, its text measured by the surface as the cards' are.
platform::DrawPages OnePage(int& drawn) {
    return [&drawn](platform::PageSurface& surface) {
        ++drawn;
        const std::u16string text = u"A-1001 整经任务卡";
        const platform::TextStyle style{14, platform::Weight::Bold};
        const platform::TextExtent extent = surface.measure(text, style);
        surface.draw(platform::Page{595.28,
                                    841.89,
                                    {platform::PageFrame{40, 40, 300, 120, 1},
                                     platform::PageText{text, 50, 50, extent.width, extent.height,
                                                        style, platform::Align::Left}}});
    };
}

QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(PlanDesktopPrint, cancelling_the_dialog_prints_nothing) {
    QtPlanDesktop desktop;
    QCoreApplication* const app = QCoreApplication::instance();
    int drawn = 0;
    ModalAnswer<QPrintDialog> answer([](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "打印任务卡");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(desktop.printPages(OnePage(drawn)), std::nullopt);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(QCoreApplication::instance(), app);
}

// Printed to a file, the file is the cards' PDF, the copies asked for one after the other; and
// the program's one application is still the one there is.
TEST(PlanDesktopPrint, printed_to_a_file_the_file_is_the_cards_pdf_with_the_copies_asked_for) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath("任务卡.pdf");
    QtPlanDesktop desktop;
    QCoreApplication* const app = QCoreApplication::instance();
    int drawn = 0;
    ModalAnswer<QPrintDialog> answer([&](QPrintDialog& dialog) {
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* copies = dialog.findChild<QSpinBox*>(QStringLiteral("copies"));
        ASSERT_NE(printers, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(copies, nullptr);
        printers->setCurrentIndex(printers->count() - 1);  // printing to a file is last
        file->setText(pdf);
        copies->setValue(2);
        QTest::keyClick(&dialog, Qt::Key_Return);
        FailIfStillOpen(dialog);
    });
    EXPECT_EQ(desktop.printPages(OnePage(drawn)), std::nullopt);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_EQ(drawn, 2);
    ASSERT_TRUE(QFile::exists(pdf));
    const QString info = Output(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    EXPECT_EQ(
        Output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).count("A-1001 整经任务卡"),
        2);
}

// The private print queue the test command sets up, or a skip where there is none.
#define REQUIRE_PRINT_QUEUE()                                                              \
    do {                                                                                   \
        if (qEnvironmentVariableIsEmpty("VANTREL_TEST_PRINT_DIR") ||                       \
            qEnvironmentVariableIsEmpty("VANTREL_TEST_PRINT_QUEUE")) {                     \
            if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_PRINTER")) {                    \
                FAIL() << "the test command set up a print queue, but did not name it";    \
            }                                                                              \
            GTEST_SKIP() << "no private print queue (the test command makes one as root)"; \
        }                                                                                  \
    } while (false)

// Runs `undo` at the end of the scope, passing or failing.
struct Restore {
    std::function<void()> undo;
    ~Restore() { undo(); }
};

TEST(PlanDesktopPrint, the_printer_chosen_gets_the_cards_or_its_refusal_is_told) {
    REQUIRE_PRINT_QUEUE();
    const QString folder = qEnvironmentVariable("VANTREL_TEST_PRINT_DIR");
    const QString queue = qEnvironmentVariable("VANTREL_TEST_PRINT_QUEUE");
    QtPlanDesktop desktop;
    for (const bool accepting : {true, false}) {
        SCOPED_TRACE(accepting ? "accepting jobs" : "refusing jobs");
        Restore accept{[&] { QProcess::execute(QStringLiteral("cupsaccept"), {queue}); }};
        if (!accepting) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("cupsreject"), {queue}), 0);
        }
        const QStringList before = QDir(folder).entryList({QStringLiteral("job-*.pdf")});
        int drawn = 0;
        ModalAnswer<QPrintDialog> answer([&](QPrintDialog& dialog) {
            auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            ASSERT_NE(printers, nullptr);
            ASSERT_GE(printers->findText(queue), 0);
            printers->setCurrentIndex(printers->findText(queue));
            QTest::keyClick(&dialog, Qt::Key_Return);
            FailIfStillOpen(dialog);
        });
        const std::optional<std::string> failed = desktop.printPages(OnePage(drawn));
        EXPECT_TRUE(answer.answered());
        if (!accepting) {
            EXPECT_EQ(failed,
                      Utf8(QStringLiteral("无法打印：打印机“%1”现在不接受打印任务。").arg(queue)));
            continue;
        }
        EXPECT_EQ(failed, std::nullopt);
        QString job;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QString& name : QDir(folder).entryList({QStringLiteral("job-*.pdf")})) {
                    if (!before.contains(name)) {
                        job = QDir(folder).filePath(name);
                    }
                }
                return !job.isEmpty();
            },
            60'000))
            << "no job reached the queue";
        EXPECT_TRUE(Output(QStringLiteral("pdftotext"), {job, QStringLiteral("-")})
                        .contains(QStringLiteral("A-1001 整经任务卡")));
    }
}

}  // namespace
}  // namespace vantrel::testing
