/*
 * Finds which of the six inputs a sheet's column holds from its header, and works out one job from
 * the texts of its cells. RoleOfHeader tries the fixed keys first, then the field labels with or
 * without their unit. EvaluateJob checks the texts, fills in defaults, computes and formats the
 * result; a text that is not a number ends it before the computation, with the reasons as its
 * notes.
 */
#include "plan/job.h"

#include "calc/number_text.h"
#include "calc/warp.h"
#include "plan/utf8.h"
#include "platform/text.h"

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

}  // namespace

std::optional<Role> RoleOfHeader(const QString& header) {
    const QString name = Squeezed(header);
    for (const auto& [role, key] : kKeys) {
        if (name == ToQString(key)) {
            return role;
        }
    }
    for (const InputField& field : kInputFields) {
        const QString label = ToQString(field.label);
        const QString unit = ToQString(field.unit).toLower();
        // The label is compared as it stands with a header already squeezed, so a label holding a
        // blank or a capital letter would never match.
        if (!name.startsWith(label)) {
            continue;
        }
        const QString rest = name.mid(label.size());
        if (rest.isEmpty() || rest == unit || rest == u'（' + unit + u'）' ||
            rest == u'(' + unit + u')') {
            return field.role;
        }
    }
    return std::nullopt;
}

JobResult EvaluateJob(const JobTexts& texts) {
    JobResult result;
    std::array<std::u16string, 6> fields;
    QStringList prompts;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        const InputField& field = kInputFields[i];
        const std::string_view given = texts[i].value_or(std::string_view());
        std::u16string text = Utf16(given);
        // Empty text passes here and may get its default below. A refused field is skipped but the
        // loop goes on, so one call names each bad field.
        if (!text.empty() && !IsNumericText(text)) {
            result.error = true;
            result.refused << QStringLiteral("%1：“%2”不是数字")
                                  .arg(ToQString(field.label), plan::ToQString(given));
            continue;
        }
        // As in the window: the warning when the field's text changed to this, then, at
        // Calculate, the prompt for each empty field that has a default.
        if (const auto warning = CheckRange(field, text)) {
            result.notes << QStringLiteral("%1：%2").arg(ToQString(field.label),
                                                         ToQString(*warning));
        }
        if (const auto prompt = EmptyDefault(field, text)) {
            prompts << ToQString(prompt->text);
            text = std::u16string(kDefaultText);
            result.defaulted[i] = true;
        }
        fields[i] = std::move(text);
    }
    // A refusal replaces the notes, so range warnings gathered on the way are dropped, and the
    // default prompts are never added.
    if (result.error) {
        result.notes = result.refused;
        result.defaulted.fill(false);
        return result;
    }
    result.notes << prompts;
    // Indexes by Role an array filled in the order of kInputFields, so the two orders must agree:
    // the field at index 2 is read as the role whose value is 2.
    auto read = [&](Role role) { return ReadNumber(fields[static_cast<std::size_t>(role)]); };
    const WarpInputs in{read(Role::TargetLength),        read(Role::LossPercent),
                        read(Role::ShrinkRatio),         read(Role::ElasticRatio),
                        read(Role::RollerCircumference), read(Role::BeamCount)};
    const WarpRaw raw = ComputeWarp(in);
    const WarpResult shown = FormatWarp(in, raw.y, raw.k);
    result.results = {Utf8(shown.YarnPerBeam), Utf8(shown.BeamsShown), Utf8(shown.CounterSetting)};
    return result;
}

}  // namespace vantrel::plan
