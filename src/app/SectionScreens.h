#pragma once

#include "app/AppServices.h"
#include "state/AppSection.h"

class QWidget;

namespace vellomar::app {

class AppState;

// The screen of one section, made anew each time the section is selected (a screen's own
// view state lasts only while it is shown). The one place that knows which widget each
// section shows: a new screen is one line here. The caller owns the widget; `state`
// outlives it.
[[nodiscard]] QWidget *makeSectionScreen(AppSection section, AppState &state, const AppServices &services,
                                         QWidget *parent);

} // namespace vellomar::app
