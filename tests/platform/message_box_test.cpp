// The real message box binding: icons, buttons, the default button, and Qt's own button texts
// in Chinese; and the window's exit question answered in a real box.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "modal_answer.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_window.h"
#include "recording_desktop.h"
#include "window/main_form.h"

namespace vantrel::testing {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) {
        texts << b->text();
    }
    texts.sort();
    return texts;
}

TEST(RealMessageBox, warning_with_ok_shows_text_title_icon_and_chinese_ok) {
    platform::QtDesktop desktop;
    ModalAnswer answer([](QMessageBox& box) {
        EXPECT_EQ(box.text(), "数据错误，只能输入1~5之间的数值。");
        EXPECT_EQ(box.windowTitle(), "数据输入错误提示");
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(ButtonTexts(box), QStringList{"确定"});
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(desktop.ShowMessage(QStringLiteral("数据错误，只能输入1~5之间的数值。"),
                                  QStringLiteral("数据输入错误提示"), MessageIcon::Warning,
                                  MessageButtons::Ok),
              MessageAnswer::Ok);
    EXPECT_TRUE(answer.answered());
}

TEST(RealMessageBox, blank_text_is_shown_as_given) {
    platform::QtDesktop desktop;
    ModalAnswer answer([](QMessageBox& box) {
        EXPECT_EQ(box.text(), " ");
        box.button(QMessageBox::Ok)->click();
    });
    desktop.ShowMessage(QStringLiteral(" "), QStringLiteral("关于Vantrel"), MessageIcon::Warning,
                        MessageButtons::Ok);
    EXPECT_TRUE(answer.answered());
}

TEST(RealMessageBox, yes_no_question_defaults_to_yes_on_enter) {
    platform::QtDesktop desktop;
    ModalAnswer answer([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::Yes));
        EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(u'是'));
        EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(u'否'));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(desktop.ShowMessage(QStringLiteral("?"), QStringLiteral("Orlimo提醒"),
                                  MessageIcon::Information, MessageButtons::YesNo),
              MessageAnswer::Yes);
}

TEST(RealMessageBox, escape_and_no_answer_no) {
    platform::QtDesktop desktop;
    for (bool escape : {true, false}) {
        ModalAnswer answer([escape](QMessageBox& box) {
            if (escape) {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                box.button(QMessageBox::No)->click();
            }
        });
        EXPECT_EQ(desktop.ShowMessage(QStringLiteral("?"), QStringLiteral("t"),
                                      MessageIcon::Information, MessageButtons::YesNo),
                  MessageAnswer::No);
    }
}

TEST(RealMessageBox, exit_question_refuses_the_close_on_no) {
    platform::QtDesktop desktop;
    platform::QtWindow form(window::MainFormDescription());
    window::MainForm reactions(form, desktop);
    form.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ModalAnswer no([](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Orlimo：确认要退出“Vantrel”程序吗？");
        EXPECT_EQ(box.windowTitle(), "Orlimo提醒");
        box.button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ModalAnswer yes([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

// The menu a right click opens: its paste is folded as every paste into an input is.
TEST(QtTexts, field_context_menu_is_chinese_and_pastes_folded) {
    RecordingDesktop desktop;
    platform::QtWindow form(window::MainFormDescription());
    window::MainForm reactions(form, desktop);
    form.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* text1 = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
    ASSERT_NE(text1, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("abc １２，５００。５"));
    text1->selectAll();
    const QPoint at = text1->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, text1->mapToGlobal(at));
    QApplication::sendEvent(text1, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    QStringList captions;
    for (QAction* action : menu->actions()) {
        captions << action->text();
        if (action->text().contains(QStringLiteral("粘贴"))) {
            paste = action;
        }
    }
    ASSERT_NE(paste, nullptr) << captions.join(u',').toStdString();
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const QString& c) {
        return c.contains(QStringLiteral("撤消")) || c.contains(QStringLiteral("撤销"));
    })) << captions.join(u',').toStdString();
    paste->trigger();
    menu->close();
    EXPECT_EQ(text1->text(), "abc 12500.5") << "folded, not filtered as typing is";
    EXPECT_EQ(text1->cursorPosition(), 11);
}

}  // namespace
}  // namespace vantrel::testing
