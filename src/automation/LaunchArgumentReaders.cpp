/*
 * Turns launch arguments and environment variables of automated runs into optional values. The
 * argument readers share one scan that gathers the non-empty values behind a prefix; the text
 * readers take the first, while the seed count walks on until a value is usable. An absent or
 * unusable value comes back as none, so callers need no error path.
 */
#include "automation/LaunchArgumentReaders.h"

#include "platform/LaunchArguments.h"

#include <QRegularExpression>
#include <QStringList>

namespace vellomar::automation {
namespace {

enum class ValueStart { afterFirstEquals, afterLastEquals };

// Every non-empty value of the arguments that begin with `prefix`, in argument order.
QStringList argumentValues(const QString &prefix, ValueStart start)
{
    QStringList values;
    const QStringList arguments = platform::launchArguments();
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        // The two starts differ only when the value itself holds an equals sign:
        // --uitesting-goto=a=b gives a=b from the first one and b from the last. Each prefix
        // passed in ends with one, so the search is certain to find it.
        const qsizetype equals = start == ValueStart::afterFirstEquals ? argument.indexOf(QLatin1Char('='))
                                                                        : argument.lastIndexOf(QLatin1Char('='));
        const QString value = argument.mid(equals + 1);
        if (!value.isEmpty())
            values.append(value);
    }
    return values;
}

std::optional<QString> firstValue(const QString &prefix, ValueStart start)
{
    const QStringList values = argumentValues(prefix, start);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

std::optional<QString> nonEmptyEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> uiTestFixtureRoot()
{
    return nonEmptyEnvironment("VELLOMAR_UI_FIXTURE_ROOT");
}

std::optional<QString> uiTestCaptureName()
{
    return firstValue(QStringLiteral("--uitesting-capture-name="), ValueStart::afterLastEquals);
}

std::optional<QString> uiTestScreenshotDirectory()
{
    if (auto fromArgument = firstValue(QStringLiteral("--uitesting-screenshot-dir="), ValueStart::afterFirstEquals))
        return fromArgument;
    return nonEmptyEnvironment("VELLOMAR_SCREENSHOT_DIR");
}

std::optional<QString> uiTestGotoSection()
{
    return firstValue(QStringLiteral("--uitesting-goto="), ValueStart::afterLastEquals);
}

std::optional<int64_t> uiTestSeedQuarantineCount()
{
    // QString::toLongLong alone would accept surrounding blanks; the value must be exactly
    // an optional sign and digits.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QStringList values =
        argumentValues(QStringLiteral("--uitesting-seed-quarantine-count="), ValueStart::afterLastEquals);
    // Unlike the text readers, this one passes over bad values: abc, 0 and 5 in that order give 5.
    for (const QString &value : values) {
        if (!decimal.match(value).hasMatch())
            continue;
        // Digits alone do not make a value usable: a number beyond 64 bits passes the pattern but
        // clears ok, and the next value is tried.
        bool ok = false;
        const qlonglong count = value.toLongLong(&ok);
        if (ok && count > 0)
            return static_cast<int64_t>(count);
    }
    return std::nullopt;
}

} // namespace vellomar::automation
