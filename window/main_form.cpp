#include "window/main_form.h"

#include <utility>

#include "calc/number_text.h"
#include "calc/warp.h"
#include "window/layout.h"

namespace vantrel::window {
namespace {

using platform::ControlId;

// What a screen reader says for each result field: the meaning of its line.
constexpr std::pair<std::string_view, std::u16string_view> kSpokenResults[] = {
    {"Text8", u"所需纱线长度（米/个）"},
    {"TxtContent", u"共需要盘头数（个）"},
    {"Text11", u"计数器设定值"},
};

constexpr std::u16string_view kExitQuestion = u"Orlimo：确认要退出“Vantrel”程序吗？";
constexpr std::u16string_view kExitTitle = u"Orlimo提醒";

const InputField* InputFor(ControlId id) {
    for (const InputField& row : kInputFields) {
        if (row.control == kControls[id].name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

const platform::WindowDescription& MainFormDescription() {
    static const platform::WindowDescription description = [] {
        platform::WindowDescription d{WindowTitle(), kClientArea, kControls, {}, {}};
        // Each input is spoken as its label with its unit; the label names it.
        for (const InputField& row : kInputFields) {
            d.spokenNames.emplace_back(Id(row.control), std::u16string(row.label) + u'（' +
                                                            std::u16string(row.unit) + u'）');
            for (ControlId label = 0; label < kControls.size(); ++label) {
                if (kControls[label].kind == Kind::Label && kControls[label].text[0] == row.label) {
                    d.labelFor.emplace_back(label, Id(row.control));
                }
            }
        }
        for (const auto& [name, spoken] : kSpokenResults) {
            d.spokenNames.emplace_back(Id(name), std::u16string(spoken));
        }
        return d;
    }();
    return description;
}

MainForm::MainForm(platform::Window& window, platform::Desktop& desktop)
    : window_(window), desktop_(desktop) {
    window_.SetEvents(*this);
}

std::u16string MainForm::text(std::string_view name) const {
    return window_.Text(Id(name));
}

void MainForm::setText(std::string_view name, std::u16string_view text) {
    window_.SetText(Id(name), text);
}

// --- Events, to the reactions of each control ------------------------------------------------

void MainForm::FocusGained(ControlId field) {
    if (kControls[field].kind == Kind::Input) {
        onInputFocusGained(field);
    }
}

char32_t MainForm::CharacterTyped(ControlId field, char32_t character) {
    return InputFor(field) == nullptr ? character : AdmittedCharacter(character);
}

std::u16string MainForm::TextPasting(ControlId field, std::u16string_view text) {
    return InputFor(field) == nullptr ? std::u16string(text) : PastedText(text);
}

void MainForm::TextChanged(ControlId field) {
    const std::string_view name = kControls[field].name;
    if (name == "Text2") {
        onText2Changed();
    } else if (name == "Text3") {
        onText3Changed();
    } else if (name == "Text4") {
        onText4Changed();
    } else if (name == "Text5") {
        onText5Changed();
    } else if (name == "Text9") {
        onText9Changed();
    } else if (name == "Text8") {
        onText8Changed();
    } else if (name == "Text11") {
        onText11Changed();
    }
}

void MainForm::Pressed(ControlId button) {
    const std::string_view name = kControls[button].name;
    if (name == "Command1") {
        onCommand1Pressed();
    } else if (name == "Command2") {
        onCommand2Pressed();
    }
}

bool MainForm::CloseRequested() {
    return onMainFormCloseRequested();
}

// --- Reactions ----------------------------------------------------------------------------

void MainForm::onInputFocusGained(ControlId field) {
    window_.Select(field, 0, static_cast<int>(window_.Text(field).size()));
}

void MainForm::warnIfOutOfRange(Role role) {
    const std::u16string text = window_.Text(Id(FieldFor(role).control));
    if (const auto warning = CheckRange(FieldFor(role), text)) {
        desktop_.ShowMessage(*warning, kRangeWarningTitle, platform::MessageIcon::Warning,
                             platform::MessageButtons::Ok);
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
    setText("TxtContent", NumberToText(ReadNumber(text("Text9"))));
    warnIfOutOfRange(Role::BeamCount);
}

void MainForm::reformatAsWholeNumber(std::string_view name) {
    const std::u16string shown = text(name);
    if (shown == kNoResult) {
        return;  // no figure to round
    }
    setText(name, WholeNumberText(ReadNumber(shown)));
}

void MainForm::onText8Changed() {
    reformatAsWholeNumber("Text8");
}
void MainForm::onText11Changed() {
    reformatAsWholeNumber("Text11");
}

void MainForm::onCommand1Pressed() {
    for (const InputField& row : kInputFields) {
        const ControlId field = Id(row.control);
        if (const auto prompt = EmptyDefault(row, window_.Text(field))) {
            desktop_.ShowMessage(prompt->text, prompt->title, platform::MessageIcon::Information,
                                 platform::MessageButtons::Ok);
            window_.Focus(field);
            window_.SetText(field, kDefaultText);
            // The default ends selected, so typing replaces it, whether the focus arrived
            // before the text or, with the window still inactive behind the prompt, after it.
            window_.Select(field, 0, static_cast<int>(kDefaultText.size()));
        }
    }
    auto read = [this](Role role) { return ReadNumber(text(FieldFor(role).control)); };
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
    setText("TxtContent", NumberToText(ReadNumber(text("Text9"))));
    setText("Text11", u" ");
}

bool MainForm::onMainFormCloseRequested() {
    return desktop_.ShowMessage(kExitQuestion, kExitTitle, platform::MessageIcon::Information,
                                platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes;
}

}  // namespace vantrel::window
