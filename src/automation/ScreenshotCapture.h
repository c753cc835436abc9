#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace vellomar::automation {

// Capture of the main window into a PNG for automated runs. Main thread only.

// The file name a capture name stands for: ".png" appended unless the name already ends
// with it (case-sensitive). None for a name that is not a plain file name (empty, "..",
// or containing "/"): such a name could write outside the capture folder.
[[nodiscard]] std::optional<QString> captureFileName(const QString &name);

// The window a capture shows: the first visible window, in the order the application made
// them, that can be the main window (a plain top-level window; never a sheet, alert, help
// window or popup, even when one of them is active). None when there is no such window.
[[nodiscard]] QWidget *captureWindow();

// The folder captures go to: uiTestScreenshotDirectory (relative to the working folder),
// else "Vellomar-marketing" in the private temporary folder.
[[nodiscard]] QString captureDirectory();

// Writes a PNG of the application's main window as <captureDirectory>/<captureFileName>.
// Does nothing unless "--uitesting-marketing-screenshots" is an argument, the name is a
// plain file name and a visible top-level window exists. An existing entry of that name is
// replaced only when it is a regular file (not a link) carrying a capture's mark; anything
// else stays and nothing is written. The window is raised, drawn and given 0.15 s of event
// processing first. Returns the file written, or none; failures
// are not reported otherwise.
std::optional<QString> captureMarketingScreenshot(const QString &name);

// The window drawn into a bitmap, as PNG carrying a capture's mark (a text chunk); none when it is no wider or higher than 1 pixel
// or encoding fails.
[[nodiscard]] std::optional<QByteArray> windowContentSnapshot(QWidget *window);

} // namespace vellomar::automation
