// The window as a person meets it: on a real X server with a window manager, through the
// real desktop binding. Message boxes are real, shown on the display and answered by keys once
// the window manager has made them active, so focus and activation move as they do for a
// person; titles and places are read from the X server.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>

#include <cmath>
#include <deque>
#include <functional>

#include "main_form_fixture.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/text.h"
#include "settings/settings.h"
#include "x_server.h"

namespace vantrel::testing {
namespace {

// A box as it was met: what it said, and what the X server held for it.
struct MetBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString shownTitle;  // _NET_WM_NAME
    unsigned owner = 0;  // WM_TRANSIENT_FOR
    QRect frame;
    QRect client;
};

class Person : public MainFormTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !x.connected()) {
            GTEST_SKIP() << "needs an X server with a window manager; the test command starts one";
        }
        MainFormTest::SetUp();
        real.setOwner(form.get());
        connect();
    }

    // Real boxes; launch and print failures, which these tests do not expect, recorded.
    platform::Desktop& seam() override { return real; }

    // Answers every box once the window manager has activated it, with the next key queued
    // (Enter when none is), after noting what it showed.
    void connect() {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || !box->isActiveWindow()) {
                return;
            }
            const auto id = static_cast<unsigned>(box->winId());
            met.push_back({box->windowTitle(), box->text(), box->icon(), x.title(id),
                           x.transientFor(id), x.frame(id), x.client(id)});
            if (onBox) {
                onBox(met.back());
            }
            const Qt::Key key = answers.empty() ? Qt::Key_Return : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target != nullptr && box->isAncestorOf(target) ? target : box, key);
        });
        poll.start(10);
    }

    // Waits, as a person would, until no box is open and the window is active again.
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return QApplication::activeModalWidget() == nullptr && form->isActiveWindow();
            },
            5000))
            << "the window did not become active again";
    }

    // Keys go where a person's would: to an open menu, or else to the focused control.
    static QWidget* keyTarget() {
        QWidget* popup = QApplication::activePopupWidget();
        return popup != nullptr ? popup : QApplication::focusWidget();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        settle();
        QTest::keyClick(keyTarget(), key, modifiers);
        settle();
    }
    void type(const QString& keys) {
        for (const QChar c : keys) {
            settle();
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        settle();
    }
    // Tabs forward to a field from elsewhere, which selects all of it.
    void tabTo(const char* name) {
        if (focusName() == QLatin1String(name)) {
            press(Qt::Key_Tab);
        }
        for (int i = 0; i < 20 && focusName() != QLatin1String(name); ++i) {
            press(Qt::Key_Tab);
        }
        ASSERT_EQ(focusName(), QLatin1String(name));
    }
    // Waits for `count` boxes in all to have been met.
    void waitForBoxes(std::size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return met.size() >= count; }, 5000));
        settle();
    }

    // Caret and selection of the focused field, as "text[selection]caret".
    static QString caret() {
        auto* f = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (f == nullptr) {
            return QStringLiteral("(no field)");
        }
        return f->objectName() + u':' + f->selectedText() + u'@' +
               QString::number(f->cursorPosition());
    }
    QStringList titlesMet() const {
        QStringList titles;
        for (const MetBox& box : met) {
            titles << box.title;
        }
        return titles;
    }
    unsigned mainWindow() { return static_cast<unsigned>(form->winId()); }

    XServer x;
    platform::QtDesktop real{&desktop};
    QTimer poll;
    std::vector<MetBox> met;
    std::deque<Qt::Key> answers;
    std::function<void(const MetBox&)> onBox;
};

TEST_F(Person, typing_into_emptied_roller_warns_at_each_invalid_text_and_keeps_every_key) {
    struct Row {
        const char* typed;
        QStringList warnedAt;  // the text of Text5 while each warning was open
    };
    const Row rows[] = {
        {"0.5", {"", "0", "0."}},
        {"0.35", {"", "0", "0."}},
        {"2", {""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        met.clear();
        QStringList warnedAt;
        onBox = [&](const MetBox&) { warnedAt << text("Text5"); };
        tabTo("Text5");
        press(Qt::Key_Delete);
        type(QString::fromLatin1(row.typed));
        EXPECT_EQ(text("Text5"), QString::fromLatin1(row.typed));
        EXPECT_EQ(warnedAt, row.warnedAt);
        for (const MetBox& box : met) {
            EXPECT_EQ(box.text, kRollerWarning);
            EXPECT_EQ(box.icon, QMessageBox::Warning);
        }
    }
}

TEST_F(Person, worked_example_typed_key_by_key_shows_464_4_927) {
    type(QStringLiteral("1000"));
    for (const char* keys : {"3", "1.2", "1.5", "0.5", "4"}) {
        press(Qt::Key_Tab);
        type(QString::fromLatin1(keys));
    }
    press(Qt::Key_Return);
    EXPECT_EQ(inputs(), "1000|3|1.2|1.5|0.5|4");
    EXPECT_EQ(results(), "464|4|927");
    EXPECT_EQ(titlesMet(), (QStringList{kRangeTitle, kRangeTitle})) << "at 0 and 0. in Text5";
}

TEST_F(Person, calculate_prompts_for_emptied_fields_in_order_and_leaves_focus_in_text9) {
    tabTo("Text4");
    press(Qt::Key_Delete);
    tabTo("Text9");
    press(Qt::Key_Delete);
    press(Qt::Key_Return);
    EXPECT_EQ(titlesMet(),
              (QStringList{kRangeTitle, kRangeTitle, "请输入松紧带开度", "请设定盘头个数"}));
    ASSERT_EQ(met.size(), 4u);
    EXPECT_EQ(met[2].icon, QMessageBox::Information);
    EXPECT_EQ(met[3].text, "请设定盘头个数!不输入则默认为1。");
    EXPECT_EQ(focusName(), "Text9");
    EXPECT_EQ(caret(), "Text9:1@1") << "the default ends selected";
    EXPECT_EQ(inputs(), "100|5|1|1|1|1");
    EXPECT_EQ(results(), "105|1|105");
}

// Copied from an order sheet and pasted through the X server's clipboard and selection: the
// field shows what is computed.
TEST_F(Person, pasted_lengths_land_folded_by_key_and_by_the_middle_button) {
    QApplication::clipboard()->setText(QStringLiteral("1,000"));
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text("Text1"), "1000");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text("Text1"), "1000") << "Ctrl+V types a control character, which is refused";
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "1050|1|1050");

    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    QApplication::clipboard()->setText(QStringLiteral("１２，５００。５"), QClipboard::Selection);
    tabTo("Text1");
    press(Qt::Key_Delete);
    QTest::mouseClick(&field("Text1"), Qt::MiddleButton, {}, field("Text1").rect().center());
    settle();
    EXPECT_EQ(text("Text1"), "12500.5");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "13126|1|13126");
    EXPECT_TRUE(met.empty());
}

TEST_F(Person, caret_and_selection_survive_a_box_and_a_menu) {
    press(Qt::Key_End);
    press(Qt::Key_Left, Qt::ShiftModifier);
    const QString before = caret();
    ASSERT_EQ(before, "Text1:0@2");

    // The menu bar from the keyboard: F10 opens the first menu, Esc closes it, and a second
    // Esc leaves the menu bar.
    press(Qt::Key_F10);
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), form->menuBar());
    press(Qt::Key_Escape);
    EXPECT_EQ(caret(), before) << "after the menu bar";

    // The About box, chosen from the keyboard and answered with Enter.
    press(Qt::Key_F10);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    waitForBoxes(1);
    EXPECT_EQ(titlesMet(), QStringList{"关于Vantrel"});
    EXPECT_EQ(caret(), before) << "after a box";

    // A menu opened with the mouse and closed with Esc.
    QAction* help = form->menuBar()->actions().first();
    QTest::mouseClick(form->menuBar(), Qt::LeftButton, {},
                      form->menuBar()->actionGeometry(help).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), form->menuBar()) << "Esc leaves the menu's title lit";
    press(Qt::Key_Escape);
    EXPECT_EQ(caret(), before) << "after a menu";
    EXPECT_EQ(text("Text1"), "100");
}

TEST_F(Person, no_at_the_exit_question_keeps_every_text_and_the_selection) {
    tabTo("Text2");
    type(QStringLiteral("7"));
    press(Qt::Key_Home, Qt::ShiftModifier);
    const QString before = caret();
    ASSERT_EQ(before, "Text2:7@0");

    answers = {Qt::Key_Escape};
    x.requestClose(mainWindow());
    waitForBoxes(1);
    EXPECT_EQ(met.back().title, "Orlimo提醒");
    EXPECT_EQ(met.back().text, "Orlimo：确认要退出“Vantrel”程序吗？");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(inputs(), "100|7|1|1|1|1");
    EXPECT_EQ(caret(), before);

    x.requestClose(mainWindow());  // Enter answers Yes
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 5000));
}

TEST_F(Person, title_bars_show_exactly_the_titles_given) {
    EXPECT_EQ(x.title(mainWindow()),
              QStringLiteral("Vantrel正式版 - ") + platform::ToQString(settings::HomePageUrl));

    // One box of each kind: About, Help, a range warning, an empty prompt, the exit question.
    for (const char* entry : {"aaa", "ab"}) {
        form->findChild<QAction*>(QString::fromLatin1(entry))->trigger();
        settle();
    }
    tabTo("Text3");
    press(Qt::Key_Delete);
    press(Qt::Key_Return);
    answers = {Qt::Key_Escape};
    x.requestClose(mainWindow());
    waitForBoxes(5);
    EXPECT_EQ(titlesMet(),
              (QStringList{"关于Vantrel", "帮助文件", kRangeTitle, "请输入缩率", "Orlimo提醒"}));
    for (const MetBox& box : met) {
        SCOPED_TRACE(box.title.toStdString());
        EXPECT_EQ(box.shownTitle, box.title);
        EXPECT_EQ(box.owner, mainWindow());
    }

    // The About box is wide enough for its title in a bold face beside the title bar's
    // icon and buttons (each about as wide as the bar is high).
    const MetBox& about = met.front();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int bar = about.client.top() - about.frame.top();
    EXPECT_GE(about.frame.width(), QFontMetrics(bold).horizontalAdvance(about.title) + 4 * bar)
        << "title bar " << bar << " px high";
}

TEST_F(Person, window_frame_is_centred_or_kept_in_reach_and_boxes_over_it) {
    const QRect frame = x.frame(mainWindow());
    const QRect area = x.workArea();
    EXPECT_GT(frame.height(), x.client(mainWindow()).height()) << "the frame has a title bar";
    // Along each side: centred where the frame fits, else inside from the top or left edge,
    // as near to it as the window's whole pixels at its scale allow.
    const int step = static_cast<int>(std::ceil(form->devicePixelRatioF()));
    auto placed = [step](int start, int length, int areaStart, int areaLength) {
        return length <= areaLength ? std::abs(2 * start + length - 2 * areaStart - areaLength) <= 2
                                    : start >= areaStart && start < areaStart + step;
    };
    EXPECT_TRUE(placed(frame.left(), frame.width(), area.left(), area.width()))
        << frame.left() << "+" << frame.width() << " in " << area.left() << "+" << area.width();
    EXPECT_TRUE(placed(frame.top(), frame.height(), area.top(), area.height()))
        << frame.top() << "+" << frame.height() << " in " << area.top() << "+" << area.height();

    form->findChild<QAction*>(QStringLiteral("ab"))->trigger();
    settle();
    ASSERT_EQ(met.size(), 1u);
    EXPECT_TRUE(frame.contains(met[0].frame.center()));
    if (area.contains(frame)) {
        EXPECT_LE(std::abs(met[0].frame.center().x() - frame.center().x()), 2);
    }
}

TEST_F(Person, box_raised_while_another_window_is_active_belongs_to_the_main_window) {
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // A screen reader sets the text of Text5 while the other window is active.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&field("Text5"));
    ASSERT_NE(iface, nullptr);
    iface->setText(QAccessible::Value, QStringLiteral("9"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !met.empty(); }, 5000));
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].text, kRollerWarning);
    EXPECT_EQ(met[0].owner, mainWindow());
    EXPECT_TRUE(x.frame(mainWindow()).contains(met[0].frame.center()));
}

// With no print server to reach, 打印 opens the desktop's print dialog over the window; Esc
// closes it, nothing is printed or said, and typing goes on where it was.
TEST_F(Person, print_dialog_belongs_to_the_window_and_escape_gives_the_keyboard_back) {
    const QByteArray server = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", "/nonexistent/vantrel-person.sock");
    struct Restore {
        QByteArray value;
        ~Restore() { value.isNull() ? qunsetenv("CUPS_SERVER") : qputenv("CUPS_SERVER", value); }
    } restore{server};

    tabTo("Text5");
    const QString before = caret();
    // The dialog runs its own event loop: it is answered from a timer, as boxes are.
    QString title;
    QString shownTitle;
    unsigned owner = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isActiveWindow()) {
            return;
        }
        answer.stop();
        const auto id = static_cast<unsigned>(dialog->winId());
        title = dialog->windowTitle();
        shownTitle = x.title(id);
        owner = x.transientFor(id);
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr && dialog->isAncestorOf(target) ? target : dialog,
                        Qt::Key_Escape);
    });
    answer.start(10);
    form->findChild<QAction*>(QStringLiteral("dy"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answer.isActive(); }, 10'000))
        << "the print dialog did not open and become active";
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(shownTitle, title);
    EXPECT_EQ(owner, mainWindow());
    settle();
    EXPECT_TRUE(met.empty()) << "no box";
    EXPECT_EQ(caret(), before);
    type(QStringLiteral("2"));
    EXPECT_EQ(field("Text5").text(), "2");
}

}  // namespace
}  // namespace vantrel::testing
