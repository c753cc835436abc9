#pragma once

#include "platform/Error.h"
#include "settings/LegalDocument.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vellomar::settings {

// The first-run gate: the three legal documents, an agreement checkbox, "Quit" and
// "I Agree — Continue". The accept button is enabled once the box is ticked and the
// disclaimer has been on screen. Accepting records the acceptance and then runs
// `onAccept`; "Quit" (or Escape) runs `onQuit` and records nothing. The record is written on
// the preferences' worker: `onNotSaved` hears why it could not be, later, on the main thread,
// while the gate's window lives. Main thread.
class LegalAcceptanceView final : public QWidget {
    Q_OBJECT
public:
    LegalAcceptanceView(std::function<void()> onAccept, std::function<void(const platform::Error &)> onNotSaved,
                        std::function<void()> onQuit, QWidget *parent = nullptr);

    [[nodiscard]] LegalDocument selectedDocument() const { return m_selectedDoc; }
    void selectDocument(LegalDocument document);
    [[nodiscard]] bool didScrollDisclaimer() const { return m_didScrollDisclaimer; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshAcceptButton();
    void accept();

    std::function<void()> m_onAccept;
    std::function<void(const platform::Error &)> m_onNotSaved;
    std::function<void()> m_onQuit;
    bool m_didScrollDisclaimer = false;
    LegalDocument m_selectedDoc = LegalDocument::disclaimer;
    QButtonGroup *m_picker;
    QPlainTextEdit *m_document;
    QCheckBox *m_agree;
    QWidget *m_agreeText;
    QPushButton *m_acceptButton;
};

// One legal document in a 640 × 520 window-modal sheet with "Done" (also Return).
class LegalDocumentSheet final : public QDialog {
    Q_OBJECT
public:
    explicit LegalDocumentSheet(LegalDocument document, QWidget *parent = nullptr);
};

} // namespace vellomar::settings
