#pragma once

#include <QString>

namespace vellomar::ui {

// One titled paragraph of a help sheet. Its title identifies it within its sheet.
struct SectionHelpTopic {
    QString title;
    QString body;

    [[nodiscard]] const QString &id() const { return title; }
    friend bool operator==(const SectionHelpTopic &, const SectionHelpTopic &) = default;
};

} // namespace vellomar::ui
