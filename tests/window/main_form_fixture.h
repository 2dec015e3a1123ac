// Drives the real window as a user does: real key events to whatever has the focus, the
// recording desktop in place of message boxes.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "menus/menu_tree.h"
#include "platform/qt/qt_window.h"
#include "recording_desktop.h"
#include "window/main_form.h"

namespace vantrel::testing {

inline const QString kRangeTitle = QStringLiteral("数据输入错误提示");
inline const QString kLossWarning = QStringLiteral("数据错误，只能输入0~100之间的数值。");
inline const QString kRatioWarning = QStringLiteral("数据错误，只能输入1~5之间的数值。");
inline const QString kRollerWarning = QStringLiteral("数据错误，只能输入0.3~5之间的数值。");
inline const QString kBeamWarning = QStringLiteral("数据错误，只能输入1~100之间的数值。");

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<platform::QtWindow>(window::MainFormDescription());
        reactions = std::make_unique<window::MainForm>(*form, seam());
        commands = std::make_unique<menus::MenuCommands>(seam());
        if (withMenus) {
            menus::BuildMenuBar(*form, *commands);
        }
        form->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_EQ(focusName(), "Text1");
    }

    void TearDown() override {
        form.reset();
        reactions.reset();
    }

    QLineEdit& field(const char* name) const {
        auto* f = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(f, nullptr) << name;
        return *f;
    }
    QString text(const char* name) const { return field(name).text(); }
    QString results() const {
        return text("Text8") + u'|' + text("TxtContent") + u'|' + text("Text11");
    }
    QString inputs() const {
        return text("Text1") + u'|' + text("Text2") + u'|' + text("Text3") + u'|' + text("Text4") +
               u'|' + text("Text5") + u'|' + text("Text9");
    }

    static QString focusName() {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w->objectName() : QString();
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static void type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }

    // Tabs forward until the named control has the focus, as a user would.
    void tabTo(const char* name) {
        for (int i = 0; i < 20 && focusName() != QLatin1String(name); ++i) {
            press(Qt::Key_Tab);
        }
        ASSERT_EQ(focusName(), QLatin1String(name));
    }

    // Tabs to a field, which selects all of it, and deletes its text.
    void empty(const char* name) {
        tabTo(name);
        press(Qt::Key_Delete);
        ASSERT_EQ(text(name), QString());
    }

    // The desktop the window is built on: the recording one, unless a test needs the real.
    virtual platform::Desktop& seam() { return desktop; }

    RecordingDesktop desktop;
    std::unique_ptr<platform::QtWindow> form;  // the window on the Qt binding
    std::unique_ptr<window::MainForm> reactions;
    std::unique_ptr<menus::MenuCommands> commands;
    bool withMenus = true;  // as the program builds its window
};

}  // namespace vantrel::testing
