// The window binding on Qt: a QMainWindow built from the control table, its fields QLineEdits
// (TextField), its labels and frame painted as the table asks, the menu bar a QMenuBar.
// Every widget is named as its control in the table, so that tests find it.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <vector>

#include "platform/desktop.h"

class QPushButton;
class QSessionManager;

namespace vantrel::platform {

class TextField;

class QtWindow final : public QMainWindow, public Window {
    Q_OBJECT

public:
    explicit QtWindow(const WindowDescription& description, QWidget* parent = nullptr);
    // Raises no event once it is being destroyed, whatever the controls do as they go.
    ~QtWindow() override;

    // The area below the menu bar, with every control; what printing prints.
    QWidget& clientArea() const { return *client_; }

    // Shows the window centred on its screen with the focus in the first control in tab
    // order.
    void showCentred();

    void SetEvents(WindowEvents& events) override { events_ = &events; }
    void SetMenuBar(std::span<const MenuItem> items, MenuEvents& events) override;
    std::u16string Text(ControlId field) const override;
    void SetText(ControlId field, std::u16string_view text) override;
    void Select(ControlId field, int start, int length) override;
    void Focus(ControlId field) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const WindowDescription& description);
    TextField& field(ControlId id) const;
    void leaveMenuBar();
    void onSessionCommitRequested(QSessionManager& manager);

    WindowEvents* events_ = nullptr;
    QWidget* client_ = nullptr;
    std::vector<QWidget*> controls_;  // by row of the table
    QWidget* firstInTabOrder_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool exitConfirmed_ = false;
    QPointer<QWidget> lastControl_;  // where the keyboard goes back to from the menu bar
};

}  // namespace vantrel::platform
