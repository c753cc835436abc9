#pragma once

class QFrame;
class QWidget;

namespace vellomar::ui {

// A 1-point horizontal line in the subtle fill, between the rows of a list or sections of a card.
[[nodiscard]] QFrame *makeDivider(QWidget *parent);

} // namespace vellomar::ui
