#pragma once

#include "AppStateTestSupport.h"

#include "filerules/FileRulesController.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

namespace vellomar::testing {

// An AppStateFixture whose rules controller starts from the built-in rules with no log, and
// whose Downloads folder is the fixture's own (VELLOMAR_DOWNLOADS_ROOT, the other folders
// beside it).
class FileRulesFixture : public AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        for (const QString &name : {QStringLiteral("file-rules.json"), QStringLiteral("file-rules-log.json")})
            QFile::remove(platform::supportDirectory() + QLatin1Char('/') + name);
        downloads = userFolder + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        qputenv("VELLOMAR_DOWNLOADS_ROOT", downloads.toUtf8());
    }
    void TearDown() override
    {
        AppStateFixture::TearDown();
        qunsetenv("VELLOMAR_DOWNLOADS_ROOT");
    }

    // Writes a file named `name` (its name as contents) into Downloads; returns its path.
    QString download(const QString &name, const QByteArray &contents = {})
    {
        const QString path = downloads + QLatin1Char('/') + name;
        writeFile(path, contents.isNull() ? name.toUtf8() : contents);
        return path;
    }

    // Replaces the rules with one, "Text files", that acts on ".txt" files with `action`.
    filerules::FileRulesController &useTextFilesRule(const filerules::FileRuleAction &action)
    {
        filerules::FileRule rule;
        rule.id = QUuid::createUuid();
        rule.name = QStringLiteral("Text files");
        rule.conditions = {filerules::FileRuleCondition::extensionIn({QStringLiteral("txt")})};
        rule.action = action;
        state->fileRules().importDocument({rule}, {});
        return state->fileRules();
    }

    // Runs a pass of the rules and returns the one record it quarantined (an empty record,
    // and a failure, when it quarantined another number of files).
    core::QuarantineRecord quarantinedByOnePass()
    {
        if (!waitFor(state->runFileRulesPass(false, false)) || state->quarantine().size() != 1) {
            ADD_FAILURE() << "the pass did not quarantine exactly one file";
            return {};
        }
        return state->quarantine().first();
    }

    QString downloads;
};

} // namespace vellomar::testing
