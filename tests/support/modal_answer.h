// Answers the next real modal box (a message box unless told otherwise, a print dialog, ...):
// waits (bounded) for it to become the active modal widget, then hands it to a handler that
// looks at it and closes it as a user would.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace vantrel::testing {

template <typename Box = QMessageBox>
class ModalAnswer {
public:
    // (The handler does not decide the type: a plain ModalAnswer answers a message box.)
    explicit ModalAnswer(std::function<void(std::type_identity_t<Box>&)> handler,
                         int timeoutMs = 10'000)
        : handler_(std::move(handler)), timeoutMs_(timeoutMs) {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    bool answered() const { return answered_; }

private:
    void poll() {
        if (auto* box = qobject_cast<Box*>(QApplication::activeModalWidget())) {
            if (box->isVisible()) {
                timer_.stop();
                answered_ = true;
                handler_(*box);
                return;
            }
        }
        if (clock_.elapsed() > timeoutMs_) {
            timer_.stop();
            ADD_FAILURE() << "no modal box appeared";
        }
    }

    std::function<void(Box&)> handler_;
    int timeoutMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool answered_ = false;
};

}  // namespace vantrel::testing
