// How long the window's reactions take, each beside the floor of plain Qt doing the same
// visible work: a typed character into Text5 against a QLineEdit with no reactions, and
// Calculate and Clear against the bare setText calls they amount to. Offscreen, with the
// recording desktop, so no box is ever shown.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <memory>

#include "platform/qt/fonts.h"
#include "platform/qt/qt_window.h"
#include "ratio_reporter.h"
#include "recording_desktop.h"
#include "window/main_form.h"

namespace {

vantrel::testing::RecordingDesktop* desktop = nullptr;
vantrel::platform::QtWindow* form = nullptr;

QLineEdit& Field(const char* name) {
    return *form->findChild<QLineEdit*>(QString::fromLatin1(name));
}
QPushButton& Button(const char* name) {
    return *form->findChild<QPushButton*>(QString::fromLatin1(name));
}

// A shown window of plain fields, for the floors.
struct PlainFields {
    QWidget window;
    std::array<QLineEdit*, 9> fields{};
    PlainFields() {
        window.setFont(vantrel::platform::WindowFont());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            fields[i] = new QLineEdit(QStringLiteral("1"), &window);
            fields[i]->setGeometry(10, static_cast<int>(10 + 25 * i), 90, 21);
        }
        window.resize(574, 332);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

// One character typed and taken back, so every iteration starts from "1".
void BM_TypeIntoText5(benchmark::State& state) {
    QLineEdit& text5 = Field("Text5");
    text5.setFocus();
    text5.setText(QStringLiteral("1"));
    text5.end(false);
    for (auto _ : state) {
        QTest::keyClick(&text5, Qt::Key_Period);  // "1." passes the filter and the range
        QTest::keyClick(&text5, Qt::Key_Backspace);
    }
    if (!desktop->calls().empty() || text5.text() != QLatin1String("1")) {
        state.SkipWithError("unexpected reactions");
    }
}
BENCHMARK(BM_TypeIntoText5);

void BM_TypeIntoPlainField(benchmark::State& state) {
    PlainFields plain;
    QLineEdit& field = *plain.fields[0];
    field.setFocus();
    field.end(false);
    for (auto _ : state) {
        QTest::keyClick(&field, Qt::Key_Period);
        QTest::keyClick(&field, Qt::Key_Backspace);
    }
}
BENCHMARK(BM_TypeIntoPlainField);

// Calculate, with Text1 alternating so the results change every time (and re-format).
void BM_Calculate(benchmark::State& state) {
    QPushButton& calculate = Button("Command1");
    QLineEdit& text1 = Field("Text1");
    bool odd = false;
    for (auto _ : state) {
        text1.setText(odd ? QStringLiteral("200") : QStringLiteral("100"));
        calculate.click();
        odd = !odd;
    }
    if (!desktop->calls().empty()) {
        state.SkipWithError("unexpected message boxes");
    }
}
BENCHMARK(BM_Calculate);

// The assignments Calculate makes: Text1 (the alternation), TxtContent, then Text11 and Text8,
// each with its re-format's second, unchanged assignment.
void BM_CalculateFloor(benchmark::State& state) {
    PlainFields plain;
    auto& f = plain.fields;
    bool odd = false;
    for (auto _ : state) {
        const QString k = odd ? QStringLiteral("210") : QStringLiteral("105");
        f[0]->setText(odd ? QStringLiteral("200") : QStringLiteral("100"));
        f[1]->setText(QStringLiteral("1"));
        f[2]->setText(k);
        f[2]->setText(k);
        f[3]->setText(k);
        f[3]->setText(k);
        odd = !odd;
    }
}
BENCHMARK(BM_CalculateFloor);

void BM_Clear(benchmark::State& state) {
    QPushButton& clear = Button("Command2");
    for (auto _ : state) {
        clear.click();
    }
}
BENCHMARK(BM_Clear);

// The assignments Clear makes once everything is cleared: TxtContent emptied, five inputs
// set to what they hold, Text8 to a blank and back to 0, Text9 unchanged, TxtContent to 1,
// Text11 to a blank and back to 0.
void BM_ClearFloor(benchmark::State& state) {
    PlainFields plain;
    auto& f = plain.fields;
    for (auto _ : state) {
        f[0]->setText(QString());
        for (int i = 1; i <= 5; ++i) {
            f[i]->setText(QStringLiteral("1"));
        }
        f[6]->setText(QStringLiteral(" "));
        f[6]->setText(QStringLiteral("0"));
        f[7]->setText(QStringLiteral("1"));
        f[0]->setText(QStringLiteral("1"));
        f[8]->setText(QStringLiteral(" "));
        f[8]->setText(QStringLiteral("0"));
    }
}
BENCHMARK(BM_ClearFloor);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(vantrel::platform::WindowFont());
    vantrel::testing::RecordingDesktop recording;
    vantrel::platform::QtWindow window(vantrel::window::MainFormDescription());
    vantrel::window::MainForm reactions(window, recording);
    window.showCentred();
    (void)QTest::qWaitForWindowActive(&window);
    desktop = &recording;
    form = &window;

    return RunAndReportRatios(argc, argv,
                              {{"BM_TypeIntoText5", "BM_TypeIntoPlainField", 1.5},
                               {"BM_Calculate", "BM_CalculateFloor", 1.5},
                               {"BM_Clear", "BM_ClearFloor", 1.5}});
}
