#include "window/main_form.h"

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
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <vector>

#include "calc/number_text.h"
#include "calc/warp.h"
#include "platform/text.h"
#include "platform/window_frame.h"
#include "window/fonts.h"
#include "window/group_frame.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/static_label.h"
#include "window/text_field.h"

namespace vantrel::window {
namespace {

using platform::ToQString;
using platform::ToView;

// What a screen reader says for each result field: the meaning of its line.
constexpr std::pair<std::string_view, std::u16string_view> kSpokenResults[] = {
    {"Text8", u"所需纱线长度（米/个）"},
    {"TxtContent", u"共需要盘头数（个）"},
    {"Text11", u"计数器设定值"},
};

const QString kExitQuestion = QStringLiteral("Orlimo：确认要退出“Vantrel”程序吗？");
const QString kExitTitle = QStringLiteral("Orlimo提醒");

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

MainForm::MainForm(platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      desktop_(desktop) {
    build();
}

void MainForm::build() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(WindowTitle());
    // The title bar takes the 32 px picture; desktops find the scalable one through the
    // desktop entry, so no SVG support is loaded here.
    setWindowIcon(QIcon(QPixmap::fromImage(BuiltInPicture(u"icon32"))));
    setFont(WindowFont());

    client_ = new ClientArea(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setFixedSize(ToPixels(kClientArea).size());
    setCentralWidget(client_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QFont song = SongBoldFont();
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const Control& c : kControls) {
        QWidget* parent = c.parent.empty() ? client_ : controls_.at(c.parent);
        QWidget* widget = nullptr;
        QPalette palette = parent->palette();
        switch (c.kind) {
            case Kind::Label:
                widget = new StaticLabel(JoinedText(c), c.background == Background::Opaque, parent);
                palette.setColor(QPalette::WindowText,
                                 ColourFor(c.colour, palette, QPalette::WindowText));
                break;
            case Kind::Frame: {
                widget = new GroupFrame(JoinedText(c), parent);
                palette.setColor(QPalette::WindowText,
                                 ColourFor(c.colour, palette, QPalette::WindowText));
                break;
            }
            case Kind::Input:
            case Kind::Output: {
                auto* field = new TextField(parent);
                field->setText(JoinedText(c));
                field->setAlignment(c.alignment);
                field->setReadOnly(c.kind == Kind::Output);
                if (c.background == Background::Opaque) {
                    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
                }
                palette.setColor(QPalette::Text, ColourFor(c.colour, palette, QPalette::Text));
                connect(field, &TextField::enterPressed, this, [this] { calculate_->click(); });
                widget = field;
                break;
            }
            case Kind::DefaultButton:
            case Kind::CancelButton: {
                auto* button = new QPushButton(JoinedText(c), parent);
                button->setAutoDefault(true);  // Enter presses the focused button
                if (c.kind == Kind::DefaultButton) {
                    button->setDefault(true);
                    calculate_ = button;
                } else {
                    clear_ = button;
                }
                widget = button;
                break;
            }
        }
        widget->setObjectName(
            QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size())));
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
        controls_.emplace(c.name, widget);
    }

    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    }

    // Each input filters what is typed, selects all on focus, and is spoken as its label with
    // its unit; the label names it as its buddy.
    for (const InputField& row : kInputFields) {
        TextField& f = field(row.control);
        f.setCharacterFilter(AcceptsCharacter);
        connect(&f, &TextField::focusGained, this, [this, &f] { onInputFocusGained(f); });
        f.setAccessibleName(ToQString(row.label) + u'（' + ToQString(row.unit) + u'）');
        for (const Control& c : kControls) {
            if (c.kind == Kind::Label && c.text[0] == row.label) {
                static_cast<StaticLabel*>(controls_.at(c.name))->setBuddy(&f);
            }
        }
    }
    for (const auto& [name, spoken] : kSpokenResults) {
        field(name).setAccessibleName(ToQString(spoken));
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
    connect(menuBar(), &QMenuBar::triggered, this, &MainForm::leaveMenuBar);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == this && now != menuBar()) {
            lastControl_ = now;
        }
    });

    connect(&field("Text2"), &QLineEdit::textChanged, this, &MainForm::onText2Changed);
    connect(&field("Text3"), &QLineEdit::textChanged, this, &MainForm::onText3Changed);
    connect(&field("Text4"), &QLineEdit::textChanged, this, &MainForm::onText4Changed);
    connect(&field("Text5"), &QLineEdit::textChanged, this, &MainForm::onText5Changed);
    connect(&field("Text9"), &QLineEdit::textChanged, this, &MainForm::onText9Changed);
    connect(&field("Text8"), &QLineEdit::textChanged, this, &MainForm::onText8Changed);
    connect(&field("Text11"), &QLineEdit::textChanged, this, &MainForm::onText11Changed);
    connect(calculate_, &QPushButton::clicked, this, &MainForm::onCommand1Pressed);
    connect(clear_, &QPushButton::clicked, this, &MainForm::onCommand2Pressed);
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainForm::onSessionCommitRequested,
            Qt::DirectConnection);
#endif
}

TextField& MainForm::field(std::string_view name) const {
    return *static_cast<TextField*>(controls_.at(name));
}

TextField& MainForm::input(Role role) const {
    return field(FieldFor(role).control);
}

void MainForm::setText(std::string_view name, std::u16string_view text) {
    field(name).setText(ToQString(text));
}

void MainForm::showCentred() {
    ensurePolished();
    layout()->activate();
    adjustSize();
    // Asked before the window is shown, so that it opens where it belongs and does not jump.
    const QMargins frame = platform::ExpectedFrameMargins(*this);
    const QPoint corner =
        platform::FramePlacement(size().grownBy(frame), screen()->availableGeometry());
    move(corner + QPoint(frame.left(), frame.top()));
    field("Text1").takeFocus();
    show();
    activateWindow();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menuBar() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        QApplication::activePopupWidget() == nullptr && lastControl_ != nullptr) {
        menuBar()->setActiveAction(nullptr);
        leaveMenuBar();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainForm::leaveMenuBar() {
    // The window may not be active again yet when a command's box has just closed.
    if (lastControl_ != nullptr && focusWidget() == menuBar()) {
        lastControl_->setFocus(Qt::MenuBarFocusReason);
    }
}

void MainForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        clear_->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    if (exitConfirmed_ || onMainFormCloseRequested()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// --- Reactions ----------------------------------------------------------------------------

void MainForm::onInputFocusGained(TextField& f) {
    f.setSelection(0, static_cast<int>(f.text().size()));
}

void MainForm::warnIfOutOfRange(Role role) {
    const QString text = input(role).text();
    if (const auto warning = CheckRange(FieldFor(role), ToView(text))) {
        desktop_.ShowMessage(ToQString(*warning), ToQString(kRangeWarningTitle),
                             platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
}

void MainForm::onText2Changed() {
    warnIfOutOfRange(Role::LossPercent);
}
void MainForm::onText3Changed() {
    warnIfOutOfRange(Role::ShrinkRatio);
}
void MainForm::onText4Changed() {
    warnIfOutOfRange(Role::ElasticRatio);
}
void MainForm::onText5Changed() {
    warnIfOutOfRange(Role::RollerCircumference);
}

void MainForm::onText9Changed() {
    setText("TxtContent", NumberToText(ReadNumber(ToView(input(Role::BeamCount).text()))));
    warnIfOutOfRange(Role::BeamCount);
}

void MainForm::reformatAsWholeNumber(std::string_view name) {
    const QString text = field(name).text();
    if (ToView(text) == kNoResult) {
        return;  // no figure to round
    }
    setText(name, WholeNumberText(ReadNumber(ToView(text))));
}

void MainForm::onText8Changed() {
    reformatAsWholeNumber("Text8");
}
void MainForm::onText11Changed() {
    reformatAsWholeNumber("Text11");
}

void MainForm::onCommand1Pressed() {
    for (const InputField& row : kInputFields) {
        TextField& f = field(row.control);
        if (const auto prompt = EmptyDefault(row, ToView(f.text()))) {
            desktop_.ShowMessage(ToQString(prompt->text), ToQString(prompt->title),
                                 platform::MessageIcon::Information, platform::MessageButtons::Ok);
            f.takeFocus();
            f.setText(ToQString(kDefaultText));
            // The default ends selected, so typing replaces it, whether the focus arrived
            // before the text or, with the window still inactive behind the prompt, after it.
            f.selectAll();
        }
    }
    auto read = [this](Role role) { return ReadNumber(ToView(input(role).text())); };
    setText("TxtContent", NumberToText(read(Role::BeamCount)));
    const WarpInputs in{read(Role::TargetLength),        read(Role::LossPercent),
                        read(Role::ShrinkRatio),         read(Role::ElasticRatio),
                        read(Role::RollerCircumference), read(Role::BeamCount)};
    const WarpRaw raw = ComputeWarp(in);
    setText("Text11", NumberToText(raw.k));
    setText("Text8", NumberToText(raw.y));
}

void MainForm::onCommand2Pressed() {
    setText("TxtContent", u"");
    for (const Role role : {Role::TargetLength, Role::LossPercent, Role::ShrinkRatio,
                            Role::ElasticRatio, Role::RollerCircumference}) {
        setText(FieldFor(role).control, kDefaultText);
    }
    setText("Text8", u" ");
    setText("Text9", kDefaultText);
    setText("TxtContent", NumberToText(ReadNumber(ToView(field("Text9").text()))));
    setText("Text11", u" ");
}

bool MainForm::onMainFormCloseRequested() {
    return desktop_.ShowMessage(kExitQuestion, kExitTitle, platform::MessageIcon::Information,
                                platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes;
}

void MainForm::onSessionCommitRequested(QSessionManager& manager) {
#ifndef QT_NO_SESSIONMANAGER
    if (!manager.allowsInteraction()) {
        return;  // the session ends without asking; nothing is kept anyway
    }
    const bool yes = onMainFormCloseRequested();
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

}  // namespace vantrel::window
