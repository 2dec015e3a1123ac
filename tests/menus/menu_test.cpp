// The menu bar as built: every entry's name, caption, place and children, and what every
// leaf does, as the recording desktop sees it.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "../window/main_form_fixture.h"
#include "menus/menu_tree.h"
#include "platform/qt/text.h"
#include "settings/settings.h"

namespace vantrel::testing {
namespace {

using platform::WindowState;

using platform::ToQString;

// The addresses below are built from this one. Variables in one source file are initialised in the
// order they are defined, so it has to stay first.
const QString kHome = ToQString(settings::HomePageUrl);
const QString kSoftware = kHome + "/tolvenari.html";
const QString kTraining = kHome + "/peixun.html";
const QString kUpdate = kHome + "/index91.html";
const QString kIm = ToQString(settings::ImContactNumber);

// One expected menu entry. Depth 0 is the menu bar itself, and an entry's parent is the nearest
// earlier row with a depth one less.
struct Entry {
    int depth;
    const char* name;
    QString caption;  // empty: the caption is ours to choose
    bool hasChildren;
};

// In display order, depth-first.
const std::vector<Entry>& Tree() {
    // The rows are compared by position, so their order is part of the expectation. Moving a row
    // can also change its parent: "kk" belongs to "ee" only because it follows that row one level
    // deeper.
    static const std::vector<Entry> tree = {
        {0, "cc", "帮助(F)", true},
        {1, "aaa", "关于Vantrel", false},
        {1, "dy", "打印", false},
        {1, "dd", "Orlimo", true},
        {2, "gg", "", true},
        {3, "qq", "", false},
        {3, "rr", "", false},
        {3, "ss", "", false},
        {3, "tt", "", false},
        {3, "uu", "", false},
        {2, "hh", "", true},
        {3, "j", "", false},
        {3, "m", "", false},
        {3, "l", "", false},
        {3, "k", "", false},
        {3, "h", "", false},
        {3, "i", "", false},
        {3, "o", "", false},
        {2, "ee", "", true},
        {3, "kk", "", false},
        {3, "ll", "", false},
        {3, "mm", "", false},
        {3, "nn", "", false},
        {3, "oo", "", false},
        {3, "pp", "", false},
        {3, "p", "", false},
        {2, "jj", "", true},
        {3, "r", "", false},
        {3, "q", "", false},
        {2, "z", "", true},
        {3, "df", "", false},
        {3, "dj", "", false},
        {3, "dr", "", false},
        {3, "x", "", false},
        {3, "w", "", false},
        {3, "ds", "", false},
        {3, "y", "", false},
        {2, "ii", "", false},
        {1, "ab", "帮助(H)", false},
        {0, "g", "", true},
        {1, "bb", "官方网站", true},
        {2, "co", kHome, false},
        {1, "qqq", "腾讯QQ：" + kIm, true},
        {2, "zx", "QQ:" + kIm, false},
        {1, "qw", "我要留言", false},
        {0, "gx", "更新(D)", true},
        {1, "zd", "自动更新", false},
        {1, "sd", "手动更新", false},
        {0, "jx", "计算器(J)", true},
        {1, "sx", "打开计算器", false},
    };
    return tree;
}

// The action is borrowed from the form's menus and is valid only as long as they are.
struct Seen {
    int depth;
    QAction* action;
};

// Adds an action before going down into its menu, which gives the same depth-first order as
// Tree(): "cc" at 0, "aaa", "dy" and "dd" at 1, then "gg" at 2.
void Walk(const QList<QAction*>& actions, int depth, std::vector<Seen>& out) {
    for (QAction* a : actions) {
        out.push_back({depth, a});
        if (a->menu() != nullptr) {
            Walk(a->menu()->actions(), depth + 1, out);
        }
    }
}

class Menus : public MainFormTest {
protected:
    std::vector<Seen> walk() const {
        std::vector<Seen> seen;
        Walk(form->menuBar()->actions(), 0, seen);
        return seen;
    }
    // Searches all the form's descendants by object name, so a name shared by two actions would
    // make the result ambiguous.
    QAction& entry(const char* name) const {
        auto* a = form->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return *a;
    }
};

TEST_F(Menus, tree_has_every_entry_in_order_with_its_caption) {
    const std::vector<Seen> seen = walk();
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(seen.size(), Tree().size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Entry& want = Tree()[i];
        QAction* a = seen[i].action;
        SCOPED_TRACE(want.name);
        EXPECT_EQ(a->objectName(), want.name);
        EXPECT_EQ(seen[i].depth, want.depth);
        EXPECT_EQ(a->menu() != nullptr, want.hasChildren);
        if (!want.caption.isEmpty()) {
            EXPECT_EQ(a->text(), want.caption);
        } else {
            // Where the table leaves the caption open, it still has to show something other than
            // blanks.
            EXPECT_FALSE(a->text().trimmed().isEmpty());
        }
        // Shown as written: no access key, no shortcut, always there.
        EXPECT_FALSE(a->text().contains(u'&'));
        EXPECT_TRUE(a->shortcut().isEmpty());
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(a->isVisible());
    }
}

TEST_F(Menus, every_leaf_does_what_its_row_says) {
    // Spells the command out instead of calling LinkCommand, so a mistake there fails here as
    // well.
    const auto web = [](const QString& address) {
        return DesktopCall::Launch("explorer.exe \"" + address + "\"",
                                   WindowState::MinimizedWithFocus);
    };
    // Entries that share one expectation. The calls are compared for each name separately, and an
    // empty list means that triggering the entry must not reach the desktop at all.
    struct Row {
        std::vector<const char*> names;
        std::vector<DesktopCall> calls;  // per entry
    };
    const QString help = QStringLiteral(
        "请分别填入右边白色区域内各选项数值后点击“计算”按钮，计算结果将显示在下面的栏目内。"
        "缩率值为正常织带长度里，拆散后的纱线的实际长度与其的比值。"
        "松紧带开度值为单位长度的织带在拉紧状态下与自然状态下织带长度的比值！ ");
    const std::vector<Row> rows = {
        {{"aaa"}, {DesktopCall::Warning(" ", "关于Vantrel")}},
        {{"ab"}, {DesktopCall::Warning(help, "帮助文件")}},
        {{"dy"}, {DesktopCall::Print()}},
        {{"sx"}, {DesktopCall::Launch("calc.exe", WindowState::MaximizedWithFocus)}},
        {{"tt", "uu", "j", "ii", "co"}, {web(kHome)}},
        {{"qq", "rr", "ss", "m", "l", "k", "h", "i", "o", "r", "q", "df", "qw"}, {web(kSoftware)}},
        {{"kk", "ll", "mm", "nn", "oo", "pp", "p"}, {web(kTraining)}},
        {{"zd", "sd"}, {web(kUpdate)}},
        {{"dj", "dr", "x", "w", "ds", "y", "zx"}, {}},
    };
    std::size_t leaves = 0;
    for (const Row& row : rows) {
        for (const char* name : row.names) {
            SCOPED_TRACE(name);
            // Taken afresh before each trigger, so a change is pinned to the entry that caused it.
            const QString before = text("Text1") + text("Text8");
            entry(name).trigger();
            // Relies on take() also clearing the record; otherwise calls from one entry would be
            // counted against the next.
            EXPECT_EQ(desktop.take(), row.calls);
            EXPECT_EQ(text("Text1") + text("Text8"), before) << "no command touches a field";
            ++leaves;
        }
    }
    std::size_t treeLeaves = 0;
    for (const Entry& e : Tree()) {
        // Adds 1 for an entry without children and 0 for the others.
        treeLeaves += !e.hasChildren;
    }
    // Catches a leaf added to Tree() without a row here. Only the counts are compared, so each
    // name must be listed once.
    EXPECT_EQ(leaves, treeLeaves) << "every leaf has a row above";
}

TEST_F(Menus, every_menu_opens_its_entries) {
    for (const Seen& s : walk()) {
        // Leaves have no menu and are passed over.
        if (QMenu* menu = s.action->menu()) {
            SCOPED_TRACE(s.action->objectName().toStdString());
            // popup() returns at once, where exec() would block until the menu closed. It takes
            // screen coordinates, hence the mapping from the form.
            menu->popup(form->mapToGlobal(QPoint(10, 10)));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
            EXPECT_FALSE(menu->actions().isEmpty());
            // Closed before the next round, so that only one menu is open at a time.
            menu->hide();
        }
    }
}

// The quotes keep the address together as a single argument.
TEST(LinkCommand, quotes_the_address_after_one_blank) {
    EXPECT_EQ(menus::LinkCommand(u"http://a.example/x.html"),
              u"explorer.exe \"http://a.example/x.html\"");
}

}  // namespace
}  // namespace vantrel::testing
