// The calculator's one window: six inputs, three results, Clear and Calculate, the decorative
// picture, and the menu bar the menus fill. Its field texts are its whole state.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <string_view>

#include "calc/input_field.h"
#include "platform/desktop.h"

class QPushButton;
class QSessionManager;

namespace vantrel::window {

class TextField;

class MainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit MainForm(platform::Desktop& desktop, QWidget* parent = nullptr);

    // The area below the menu bar, with every control; what printing prints.
    QWidget& clientArea() const { return *client_; }

    // Shows the window centred on its screen with the focus in Text1.
    void showCentred();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    TextField& field(std::string_view name) const;
    TextField& input(Role role) const;
    void setText(std::string_view name, std::u16string_view text);

    // Reactions, one per control and event.
    void onInputFocusGained(TextField& field);
    void onText2Changed();
    void onText3Changed();
    void onText4Changed();
    void onText5Changed();
    void onText9Changed();
    void onText8Changed();
    void onText11Changed();
    void onCommand1Pressed();
    void onCommand2Pressed();
    bool onMainFormCloseRequested();
    void onSessionCommitRequested(QSessionManager& manager);

    void leaveMenuBar();
    void warnIfOutOfRange(Role role);
    void reformatAsWholeNumber(std::string_view name);

    platform::Desktop& desktop_;
    QWidget* client_ = nullptr;
    std::map<std::string_view, QWidget*> controls_;
    QPushButton* calculate_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool exitConfirmed_ = false;
    QPointer<QWidget> lastControl_;  // where the keyboard goes back to from the menu bar
};

}  // namespace vantrel::window
