#pragma once

#include "core/quarantine/QuarantineStore.h"
#include "automation/AutomatedLaunch.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "state/AppState.h"
#include "support/ClearedPreferences.h"

#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace vellomar::testing {

// Fresh preferences and plain launch arguments, as a screen test starts from.
inline void resetScreenTestEnvironment()
{
    clearAppPreferences();
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar")});
}

// An AppState over a Quarantine store at `storePath`, its start-up load finished and the
// automatic clean-up of exact groups off, so a scan leaves every group for the screens.
inline void makeLoadedState(std::unique_ptr<app::AppState> &state, const QString &storePath)
{
    state.reset();
    state = automation::makeAppState(std::make_unique<core::QuarantineStore>(storePath), 0);
    QSignalSpy loaded(state.get(), &app::AppState::initialStateLoaded);
    ASSERT_TRUE(loaded.wait(30000));
    state->setAutoCleanExact(false);
}

} // namespace vellomar::testing
