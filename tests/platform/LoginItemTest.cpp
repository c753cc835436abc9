/*
 * Drives one login item through two owners' wants and releases, checking the desktop entry's text
 * on disk and that registration ends only with the last release.
 */
#include "platform/LoginItem.h"

#include "platform/AppPaths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vellomar::platform;

TEST(LoginItem, EntryStaysWhileEitherOwnerWantsIt)
{
    EXPECT_EQ(LoginItem::defaultEntryPath(), configDirectory() + QStringLiteral("/autostart/vellomar.desktop"));
    LoginItem item(LoginItem::defaultEntryPath(), QStringLiteral("/opt/My Apps/vel$lomar"));
    ASSERT_TRUE(item.want(LoginItemOwner::fileRules).ok());
    ASSERT_TRUE(item.want(LoginItemOwner::stabilityMonitor).ok());
    QFile entry(item.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    // The space in the path calls for the double quotes, and inside them the dollar sign takes a
    // backslash: vel$lomar is written as vel\$lomar.
    EXPECT_TRUE(text.contains("Exec=\"/opt/My Apps/vel\\$lomar\"\n")) << text.constData();

    ASSERT_TRUE(item.release(LoginItemOwner::fileRules).ok());
    // stabilityMonitor still wants the entry, so the first release must leave it registered.
    EXPECT_TRUE(item.isRegistered());
    ASSERT_TRUE(item.release(LoginItemOwner::stabilityMonitor).ok());
    EXPECT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.release(LoginItemOwner::stabilityMonitor).ok()) << "releasing a missing entry is fine";

    // A wish carried over from an earlier run keeps the entry, without writing it.
    item.noteWanted(LoginItemOwner::fileRules);
    // The releases above ended the registration, and noting a wish does not bring it back.
    EXPECT_FALSE(item.isRegistered());
    EXPECT_TRUE(item.isWantedBy(LoginItemOwner::fileRules));
}
