#include "menus/menu_tree.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <map>

#include "platform/text.h"

namespace vantrel::menus {
namespace {

using platform::ToQString;

QString Name(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

const QString kAboutText = QStringLiteral(" ");
const QString kAboutTitle = QStringLiteral("关于Vantrel");
const QString kHelpText = QStringLiteral(
    "请分别填入右边白色区域内各选项数值后点击“计算”按钮，计算结果将显示在下面的栏目内。"
    "缩率值为正常织带长度里，拆散后的纱线的实际长度与其的比值。"
    "松紧带开度值为单位长度的织带在拉紧状态下与自然状态下织带长度的比值！ ");
const QString kHelpTitle = QStringLiteral("帮助文件");

}  // namespace

QString Caption(const MenuEntry& entry) {
    return platform::Joined(entry.caption);
}

bool HasChildren(std::string_view name) {
    for (const MenuEntry& entry : kMenuEntries) {
        if (entry.parent == name) {
            return true;
        }
    }
    return false;
}

QString LinkCommand(const QString& address) {
    return QStringLiteral("explorer.exe \"") + address + u'"';
}

void OpenWebPage(platform::Desktop& desktop, const QString& address) {
    desktop.LaunchProgram(LinkCommand(address), platform::WindowState::MinimizedWithFocus);
}

void Perform(Action action, platform::Desktop& desktop, QWidget& window) {
    using platform::MessageButtons;
    using platform::MessageIcon;
    switch (action) {
        case Action::None:
            return;
        case Action::About:
            desktop.ShowMessage(kAboutText, kAboutTitle, MessageIcon::Warning, MessageButtons::Ok);
            return;
        case Action::Help:
            desktop.ShowMessage(kHelpText, kHelpTitle, MessageIcon::Warning, MessageButtons::Ok);
            return;
        case Action::Print:
            desktop.PrintWindowImage(window);
            return;
        case Action::Calculator:
            desktop.LaunchProgram(QStringLiteral("calc.exe"),
                                  platform::WindowState::MaximizedWithFocus);
            return;
        case Action::OpenHomePage:
            OpenWebPage(desktop, ToQString(settings::HomePageUrl));
            return;
        case Action::OpenSoftwarePage:
            OpenWebPage(desktop, ToQString(settings::SoftwarePageUrl));
            return;
        case Action::OpenTrainingPage:
            OpenWebPage(desktop, ToQString(settings::TrainingPageUrl));
            return;
        case Action::OpenUpdatePage:
            OpenWebPage(desktop, ToQString(settings::UpdatePageUrl));
            return;
    }
}

void BuildMenuBar(QMenuBar& bar, platform::Desktop& desktop, QWidget& window) {
    std::map<std::string_view, QMenu*> menus;
    for (const MenuEntry& entry : kMenuEntries) {
        // Captions are shown as written: an '&' is text, not an access key.
        const QString caption = Caption(entry).replace(u'&', QStringLiteral("&&"));
        QMenu* parent = entry.parent.empty() ? nullptr : menus.at(entry.parent);
        if (HasChildren(entry.name)) {
            QMenu* menu = parent != nullptr ? parent->addMenu(caption) : bar.addMenu(caption);
            menu->setObjectName(Name(entry.name));
            menu->menuAction()->setObjectName(Name(entry.name));
            menus.emplace(entry.name, menu);
            continue;
        }
        QAction* action = parent != nullptr ? parent->addAction(caption) : bar.addAction(caption);
        action->setObjectName(Name(entry.name));
        QObject::connect(
            action, &QAction::triggered, &bar,
            [&desktop, &window, what = entry.action] { Perform(what, desktop, window); });
    }
}

}  // namespace vantrel::menus
