// What a screen reader hears, read through Qt's accessibility interface, and the keyboard
// reaching the menu bar.
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>

#include "calc/input_field.h"
#include "main_form_fixture.h"
#include "platform/qt/static_label.h"
#include "platform/qt/text.h"

namespace vantrel::testing {
namespace {

using platform::ToQString;

class Accessibility : public MainFormTest {
protected:
    // The interface stays in Qt's accessibility cache, which owns it, so a caller uses the
    // reference and never deletes it.
    static QAccessibleInterface& of(QObject* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        EXPECT_NE(iface, nullptr);
        return *iface;
    }
};

TEST_F(Accessibility, inputs_speak_their_label_and_unit) {
    // The expected texts come from kInputFields itself, so a row added to that table is checked
    // here too.
    for (const InputField& row : kInputFields) {
        const QString name =
            QString::fromLatin1(row.control.data(), static_cast<qsizetype>(row.control.size()));
        SCOPED_TRACE(name.toStdString());
        QLineEdit& input = field(name.toLatin1().constData());
        QAccessibleInterface& iface = of(&input);
        // A field's spoken name is its label followed by the unit in full-width brackets, while
        // its tooltip becomes the description.
        EXPECT_EQ(iface.text(QAccessible::Name),
                  ToQString(row.label) + "（" + ToQString(row.unit) + "）");
        EXPECT_EQ(iface.text(QAccessible::Description), ToQString(row.tooltip));
        EXPECT_EQ(iface.role(), QAccessible::EditableText);
        // The label beside the field names it.
        bool labelled = false;
        // A label points at its field through its buddy, so the search starts from the labels. The
        // flag makes a field that no label points at fail; the loop alone would pass without
        // comparing anything.
        for (auto* label : form->findChildren<platform::StaticLabel*>()) {
            if (label->buddy() == &input) {
                labelled = true;
                EXPECT_EQ(label->text(), ToQString(row.label));
                EXPECT_EQ(of(label).text(QAccessible::Name), ToQString(row.label));
            }
        }
        EXPECT_TRUE(labelled);
    }
    // One name is spelled out in full, so a mistake in how the loop above joins label and unit
    // cannot hide.
    EXPECT_EQ(of(&field("Text1")).text(QAccessible::Name), "目标织带长度（米）");
}

TEST_F(Accessibility, results_speak_the_meaning_of_their_line) {
    // Calculate has to run first: until then the result fields are empty and the Value check below
    // would compare blanks.
    press(Qt::Key_Return);
    const std::pair<const char*, const char*> rows[] = {{"Text8", "所需纱线长度（米/个）"},
                                                        {"TxtContent", "共需要盘头数（个）"},
                                                        {"Text11", "计数器设定值"}};
    for (const auto& [name, spoken] : rows) {
        SCOPED_TRACE(name);
        QAccessibleInterface& iface = of(&field(name));
        EXPECT_EQ(iface.text(QAccessible::Name), QString::fromUtf8(spoken));
        EXPECT_TRUE(iface.state().readOnly);
        EXPECT_EQ(iface.text(QAccessible::Value), text(name));
    }
}

TEST_F(Accessibility, buttons_and_menu_entries_speak_their_captions) {
    for (const char* name : {"Command1", "Command2"}) {
        auto* button = form->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_EQ(of(button).text(QAccessible::Name), button->text());
    }
    QAccessibleInterface& bar = of(form->menuBar());
    // This must stop the test on a mismatch, because the loop uses one index for both the
    // accessible children and the actions.
    ASSERT_EQ(bar.childCount(), form->menuBar()->actions().size());
    for (int i = 0; i < bar.childCount(); ++i) {
        EXPECT_EQ(bar.child(i)->text(QAccessible::Name), form->menuBar()->actions().at(i)->text());
    }
    QAccessibleInterface& help = of(form->findChild<QMenu*>(QStringLiteral("cc")));
    ASSERT_GT(help.childCount(), 0);
    EXPECT_EQ(help.child(0)->text(QAccessible::Name), "关于Vantrel");
}

TEST_F(Accessibility, f10_opens_the_menu_bar_and_escape_returns) {
    // F10 only highlights the first entry; its menu opens with the Down key that follows.
    press(Qt::Key_F10);
    QAction* first = form->menuBar()->actions().first();
    EXPECT_EQ(form->menuBar()->activeAction(), first);
    press(Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(first->menu()));
    // Leaving takes two steps: the first Escape goes to the open menu and closes it, the second
    // goes to the menu bar.
    QTest::keyClick(first->menu(), Qt::Key_Escape);
    QTest::keyClick(form->menuBar(), Qt::Key_Escape);
    EXPECT_FALSE(first->menu()->isVisible());
    EXPECT_TRUE(desktop.calls().empty());
}

}  // namespace
}  // namespace vantrel::testing
