#include "plan/work/job.h"

#include "calc/number_text.h"
#include "calc/warp.h"
#include "plan/qt_bridge.h"
#include "plan/utf8.h"
#include "platform/qt/text.h"

namespace vantrel::plan {
namespace {

using platform::ToQString;

// Blanks of any width, and case, do not count in a header.
QString Squeezed(const QString& text) {
    QString squeezed;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            squeezed += c.toLower();
        }
    }
    return squeezed;
}

constexpr std::array<std::pair<Role, std::u16string_view>, 6> kKeys{{
    {Role::TargetLength, u"length"},
    {Role::LossPercent, u"loss"},
    {Role::ShrinkRatio, u"take_up"},
    {Role::ElasticRatio, u"elastic"},
    {Role::RollerCircumference, u"circumference"},
    {Role::BeamCount, u"beams"},
}};

// The units a header may name for each input, the window's own first.
QStringList UnitsOf(const InputField& field) {
    const QString unit = ToQString(field.unit).toLower();
    if (unit == u"米") {
        return {unit, QStringLiteral("m")};
    }
    if (unit == u"%") {
        return {unit, QStringLiteral("％")};
    }
    return {unit};
}

// Whether `rest`, what follows the name in a header, is one of the units written as headers
// write them: "米", "（米）", "(m)", "/米", "[m]", "【米】".
bool IsUnitSuffix(QStringView rest, const QStringList& units) {
    if (rest.isEmpty()) {
        return true;
    }
    for (const QString& unit : units) {
        if (rest == unit) {
            return true;
        }
        for (const auto& [open, close] : {std::pair{u'（', u'）'}, std::pair{u'(', u')'},
                                          std::pair{u'[', u']'}, std::pair{u'【', u'】'}}) {
            if (rest.size() == unit.size() + 2 && rest.front() == open && rest.back() == close &&
                rest.mid(1, unit.size()) == unit) {
                return true;
            }
        }
        if (rest.size() == unit.size() + 1 && (rest.front() == u'/' || rest.front() == u'／') &&
            rest.mid(1) == unit) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Role> RoleOfHeader(const QString& header) {
    QString name = Squeezed(header);
    // A mark of a required column, before or after the name.
    while (!name.isEmpty() && (name.back() == u'*' || name.back() == u'＊')) {
        name.chop(1);
    }
    while (!name.isEmpty() && (name.front() == u'*' || name.front() == u'＊')) {
        name.remove(0, 1);
    }
    for (const InputField& field : kInputFields) {
        const QStringList units = UnitsOf(field);
        QString key;
        for (const auto& [role, k] : kKeys) {
            if (role == field.role) {
                key = ToQString(k);
            }
        }
        for (const QString& base : {ToQString(field.label), key}) {
            if (name.startsWith(base) && IsUnitSuffix(QStringView(name).mid(base.size()), units)) {
                return field.role;
            }
        }
    }
    return std::nullopt;
}

// A text that is no number is quoted in its row's note up to this many characters, so that
// the note of six such inputs still fits a workbook's cell (32,767 characters).
constexpr std::size_t kQuotedInNote = 1000;

JobResult EvaluateJob(const JobTexts& texts) {
    JobResult result;
    std::array<double, 6> values{};
    QStringList prompts;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        const InputField& field = kInputFields[i];
        const std::string_view given = texts[i].value_or(std::string_view());
        const bool numeric = !given.empty() && IsNumericText(given);
        if (!given.empty() && !numeric) {
            result.error = true;
            result.refused << QStringLiteral("%1：“%2”不是数字")
                                  .arg(ToQString(field.label),
                                       plan::ToQString(plan::Quoted(given, kQuotedInNote)));
            continue;
        }
        // Each text is read once, for its range and for the calculation.
        const std::optional<double> value =
            numeric ? std::optional(ReadNumber(given)) : std::nullopt;
        // As in the window: the warning when the field's text changed to this, then, at
        // Calculate, the prompt for each empty field that has a default.
        if (const auto warning = CheckRange(field, value)) {
            result.notes << QStringLiteral("%1：%2").arg(ToQString(field.label),
                                                         ToQString(*warning));
        }
        if (value) {
            values[i] = *value;
        } else if (const auto prompt = EmptyDefault(field, std::u16string_view())) {
            prompts << ToQString(prompt->text);
            values[i] = ReadNumber(kDefaultText);
            result.defaulted[i] = true;
        } else {
            values[i] = ReadNumber(given);
        }
    }
    if (result.error) {
        result.notes = result.refused;
        result.defaulted.fill(false);
        return result;
    }
    result.notes << prompts;
    auto read = [&](Role role) { return values[static_cast<std::size_t>(role)]; };
    const WarpInputs in{read(Role::TargetLength),        read(Role::LossPercent),
                        read(Role::ShrinkRatio),         read(Role::ElasticRatio),
                        read(Role::RollerCircumference), read(Role::BeamCount)};
    const WarpRaw raw = ComputeWarp(in);
    FormatWarp(in, raw.y, raw.k, result.results[0], result.results[1], result.results[2]);
    return result;
}

}  // namespace vantrel::plan
