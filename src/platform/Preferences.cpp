#include "platform/Preferences.h"

#include "platform/AppPaths.h"

namespace vellomar::platform {
namespace {

std::unique_ptr<QSettings> openStore(const QString &baseName)
{
    const QString path = configDirectory() + QStringLiteral("/Vellomar/") + baseName + QStringLiteral(".conf");
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace

std::unique_ptr<QSettings> openAppUserDefaults()
{
    const auto suite = testSuiteName();
    return openStore(suite ? *suite : QStringLiteral("Vellomar"));
}

std::unique_ptr<QSettings> openStandardUserDefaults()
{
    return openStore(QStringLiteral("Vellomar"));
}

std::optional<nlohmann::json> readJsonPreference(const QSettings &settings, const QString &key)
{
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return std::nullopt;
    const QByteArray bytes = stored.toByteArray();
    auto parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

bool writeJsonPreference(QSettings &settings, const QString &key, const nlohmann::json &value)
{
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::exception &) {
        return false;
    }
    settings.setValue(key, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

} // namespace vellomar::platform
