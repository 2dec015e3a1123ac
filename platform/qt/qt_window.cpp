#include "platform/qt/qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/qt/fonts.h"
#include "platform/qt/group_frame.h"
#include "platform/qt/pictures.h"
#include "platform/qt/static_label.h"
#include "platform/qt/text.h"
#include "platform/qt/text_field.h"
#include "platform/qt/window_frame.h"

namespace vantrel::platform {
namespace {

QString Name(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QRect ToPixels(const Twips& t) {
    return {TwipsToPixels(t.left), TwipsToPixels(t.top), TwipsToPixels(t.width),
            TwipsToPixels(t.height)};
}

Qt::Alignment ToAlignment(Align align) {
    switch (align) {
        case Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case Align::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The client area: the button face, with the picture unscaled at its top-left corner.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        const bool sharp = devicePixelRatioF() > 1.0;
        if (picture_.isNull() || sharp != sharp_) {
            sharp_ = sharp;
            picture_ = QPixmap::fromImage(BuiltInPicture(sharp ? u"background@2x" : u"background"));
            picture_.setDevicePixelRatio(sharp ? 2.0 : 1.0);
        }
        // A display between 1x and 2x gets the 2x picture reduced smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              devicePixelRatioF() != std::floor(devicePixelRatioF()));
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    bool sharp_ = false;
};

QColor ColourFor(Colour colour, const QPalette& palette, QPalette::ColorRole textRole) {
    switch (colour) {
        case Colour::Red:
            return QColor(255, 0, 0);
        case Colour::Highlight:
            return palette.color(QPalette::Highlight);
        case Colour::GrayText:
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case Colour::ButtonShadow:
            return palette.color(QPalette::Dark);
        case Colour::WindowText:
            break;
    }
    return palette.color(textRole);
}

}  // namespace

QtWindow::QtWindow(const WindowDescription& description, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    build(description);
}

QtWindow::~QtWindow() {
    events_ = nullptr;
    delete takeCentralWidget();
}

void QtWindow::build(const WindowDescription& description) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ToQString(description.title));
    // The title bar takes the 32 px picture; desktops find the scalable one through the
    // desktop entry, so no SVG support is loaded here.
    setWindowIcon(QIcon(QPixmap::fromImage(BuiltInPicture(u"icon32"))));
    setFont(WindowFont());

    client_ = new ClientArea(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setFixedSize(ToPixels(description.clientArea).size());
    setCentralWidget(client_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QFont song = SongBoldFont();
    std::map<std::string_view, QWidget*> byName;
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (ControlId id = 0; id < description.controls.size(); ++id) {
        const Control& c = description.controls[id];
        const QString text = ToQString(Joined(c.text));
        QWidget* parent = c.parent.empty() ? client_ : byName.at(c.parent);
        QWidget* widget = nullptr;
        QPalette palette = parent->palette();
        switch (c.kind) {
            case Kind::Label:
                widget =
                    new StaticLabel(text, c.background == Background::Opaque, c.alignment, parent);
                palette.setColor(QPalette::WindowText,
                                 ColourFor(c.colour, palette, QPalette::WindowText));
                break;
            case Kind::Frame: {
                widget = new GroupFrame(text, parent);
                palette.setColor(QPalette::WindowText,
                                 ColourFor(c.colour, palette, QPalette::WindowText));
                break;
            }
            case Kind::Input:
            case Kind::Output: {
                auto* field = new TextField(parent);
                field->setText(text);
                field->setAlignment(ToAlignment(c.alignment));
                field->setReadOnly(c.kind == Kind::Output);
                if (c.background == Background::Opaque) {
                    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
                }
                palette.setColor(QPalette::Text, ColourFor(c.colour, palette, QPalette::Text));
                connect(field, &TextField::enterPressed, this, [this] {
                    if (default_ != nullptr) {
                        default_->click();
                    }
                });
                connect(field, &TextField::focusGained, this, [this, id] {
                    if (events_ != nullptr) {
                        events_->FocusGained(id);
                    }
                });
                // The window's own reaction hears of a change first, so that what it sets in
                // turn is done before anyone else hears of the change that caused it.
                connect(field, &QLineEdit::textChanged, this, [this, id] {
                    if (events_ != nullptr) {
                        events_->TextChanged(id);
                    }
                });
                if (c.kind == Kind::Input) {
                    field->setCharacterFilter([this, id](char32_t typed) {
                        return events_ == nullptr ? typed : events_->CharacterTyped(id, typed);
                    });
                    field->setPasteFilter([this, id](const QString& pasted) {
                        return events_ == nullptr
                                   ? pasted
                                   : ToQString(events_->TextPasting(id, ToView(pasted)));
                    });
                }
                widget = field;
                break;
            }
            case Kind::DefaultButton:
            case Kind::CancelButton: {
                auto* button = new QPushButton(text, parent);
                button->setAutoDefault(true);  // Enter presses the focused button
                if (c.kind == Kind::DefaultButton) {
                    button->setDefault(true);
                    default_ = button;
                } else {
                    cancel_ = button;
                }
                connect(button, &QPushButton::clicked, this, [this, id] {
                    if (events_ != nullptr) {
                        events_->Pressed(id);
                    }
                });
                widget = button;
                break;
            }
        }
        widget->setObjectName(Name(c.name));
        widget->setGeometry(ToPixels(c.box));
        widget->setPalette(palette);
        if (c.font == Font::BoldSong) {
            widget->setFont(song);
        }
        if (!c.tooltip.empty()) {
            widget->setToolTip(ToQString(c.tooltip));
        }
        if (c.tabIndex >= 0) {
            widget->setFocusPolicy(Qt::StrongFocus);
            tabOrder.emplace_back(c.tabIndex, widget);
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        byName.emplace(c.name, widget);
        controls_.push_back(widget);
    }

    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    }
    firstInTabOrder_ = tabOrder.empty() ? nullptr : tabOrder.front().second;

    for (const auto& [id, spoken] : description.spokenNames) {
        controls_.at(id)->setAccessibleName(ToQString(spoken));
    }
    for (const auto& [label, named] : description.labelFor) {
        static_cast<StaticLabel*>(controls_.at(label))->setBuddy(controls_.at(named));
    }

    // F10 opens the menu bar, as on other desktops; Esc, or a command chosen, gives the
    // keyboard back to the control that had it.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setFocus(Qt::MenuBarFocusReason);
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
    });
    menuBar()->installEventFilter(this);
    connect(menuBar(), &QMenuBar::triggered, this, &QtWindow::leaveMenuBar);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == this && now != menuBar()) {
            lastControl_ = now;
        }
    });
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, &QtWindow::onSessionCommitRequested,
            Qt::DirectConnection);
#endif
}

void QtWindow::SetMenuBar(std::span<const MenuItem> items, MenuEvents& events) {
    QMenuBar& bar = *menuBar();
    std::map<std::string_view, QMenu*> menus;
    auto hasChildren = [items](std::string_view name) {
        return std::any_of(items.begin(), items.end(),
                           [name](const MenuItem& item) { return item.parent == name; });
    };
    for (MenuId id = 0; id < items.size(); ++id) {
        const MenuItem& item = items[id];
        // Captions are shown as written: an '&' is text, not an access key.
        const QString caption = ToQString(item.caption).replace(u'&', QStringLiteral("&&"));
        QMenu* parent = item.parent.empty() ? nullptr : menus.at(item.parent);
        if (hasChildren(item.name)) {
            QMenu* menu = parent != nullptr ? parent->addMenu(caption) : bar.addMenu(caption);
            menu->setObjectName(Name(item.name));
            menu->menuAction()->setObjectName(Name(item.name));
            menus.emplace(item.name, menu);
            continue;
        }
        QAction* action = parent != nullptr ? parent->addAction(caption) : bar.addAction(caption);
        action->setObjectName(Name(item.name));
        QObject::connect(action, &QAction::triggered, &bar,
                         [&events, id] { events.MenuChosen(id); });
    }
}

TextField& QtWindow::field(ControlId id) const {
    return *static_cast<TextField*>(controls_.at(id));
}

std::u16string QtWindow::Text(ControlId id) const {
    return std::u16string(ToView(field(id).text()));
}

void QtWindow::SetText(ControlId id, std::u16string_view text) {
    field(id).setText(ToQString(text));
}

void QtWindow::Select(ControlId id, int start, int length) {
    field(id).setSelection(start, length);
}

void QtWindow::Focus(ControlId id) {
    field(id).takeFocus();
}

void QtWindow::showCentred() {
    ensurePolished();
    layout()->activate();
    adjustSize();
    // Asked before the window is shown, so that it opens where it belongs and does not jump.
    const QMargins frame = ExpectedFrameMargins(*this);
    const QPoint corner = FramePlacement(size().grownBy(frame), screen()->availableGeometry());
    move(corner + QPoint(frame.left(), frame.top()));
    // The focus starts at the first control in tab order.
    if (auto* text = qobject_cast<TextField*>(firstInTabOrder_)) {
        text->takeFocus();
    } else if (firstInTabOrder_ != nullptr) {
        firstInTabOrder_->setFocus(Qt::OtherFocusReason);
    }
    show();
    activateWindow();
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menuBar() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        QApplication::activePopupWidget() == nullptr && lastControl_ != nullptr) {
        menuBar()->setActiveAction(nullptr);
        leaveMenuBar();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void QtWindow::leaveMenuBar() {
    // The window may not be active again yet when a command's box has just closed.
    if (lastControl_ != nullptr && focusWidget() == menuBar()) {
        lastControl_->setFocus(Qt::MenuBarFocusReason);
    }
}

void QtWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        cancel_ != nullptr) {
        cancel_->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void QtWindow::closeEvent(QCloseEvent* event) {
    if (exitConfirmed_ || events_ == nullptr || events_->CloseRequested()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void QtWindow::onSessionCommitRequested(QSessionManager& manager) {
#ifndef QT_NO_SESSIONMANAGER
    if (!manager.allowsInteraction()) {
        return;  // the session ends without asking; nothing is kept anyway
    }
    const bool yes = events_ == nullptr || events_->CloseRequested();
    manager.release();
    if (yes) {
        // Yes closes the window now, as it does for the close box, without asking again.
        exitConfirmed_ = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else {
        manager.cancel();
    }
#else
    Q_UNUSED(manager);
#endif
}

}  // namespace vantrel::platform
