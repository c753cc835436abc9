/*
 * Builds the first-run gate and the separate sheet that shows a single document. In the gate two
 * conditions control acceptance: the ticked box and the disclaimer having been shown. The
 * checkbox, the scroll bar, a document switch and the show event all lead to refreshAcceptButton,
 * which combines the two, and accept reads the result back from the button's enabled state. Mouse
 * and keyboard share the same accept and quit paths, and the outcome leaves through the callbacks
 * given to the constructor. The sheet only displays text and decides nothing.
 */
#include "settings/LegalAcceptanceView.h"

#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/Theme.h"
#include "settings/LegalAcceptanceStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace vellomar::settings {
namespace {

using ui::TextStyle;

QFrame *divider(QWidget *parent)
{
    return ui::makeDivider(parent, ui::color::withOpacity(ui::color::primary(), 0.15));
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    ui::applySecondaryColor(label);
    return label;
}

void setIdentifier(QWidget *widget, const QString &identifier)
{
    ui::setAccessibilityIdentifier(widget, identifier);
}

} // namespace

// Lays the gate out from top to bottom: heading, document switch, text, footer. The accept button
// starts disabled, because the box is unticked when the last line calls refreshAcceptButton.
LegalAcceptanceView::LegalAcceptanceView(std::function<void()> onAccept,
                                         std::function<void(const platform::Error &)> onNotSaved,
                                         std::function<void()> onQuit, QWidget *parent)
    : QWidget(parent), m_onAccept(std::move(onAccept)), m_onNotSaved(std::move(onNotSaved)), m_onQuit(std::move(onQuit))
{
    setIdentifier(this, QStringLiteral("legalAcceptanceView"));
    setMinimumSize(640, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Before you start"), this);
    setIdentifier(heading, QStringLiteral("legalTitle"));
    heading->setFont(ui::textStyleFont(ui::TextStyle::largeTitle, QFont::Bold));
    header->addWidget(heading);
    auto *intro = secondaryLabel(QStringLiteral("Vellomar can quarantine or remove duplicate files you approve. Please "
                                                "read the disclaimer and agree before continuing."),
                                 this);
    intro->setWordWrap(true);
    header->addWidget(intro);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto *pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(24, 12, 24, 12);
    pickerRow->setSpacing(0);
    m_picker = new QButtonGroup(this);
    m_picker->setExclusive(true);
    for (LegalDocument document : kAllLegalDocuments) {
        auto *segment = new QPushButton(title(document), this);
        segment->setObjectName(QStringLiteral("legalDocument-") + rawValue(document));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setChecked(document == m_selectedDoc);
        // The enum value doubles as the button's id, so idClicked can cast it straight back to a
        // document and selectDocument can find the segment.
        m_picker->addButton(segment, static_cast<int>(document));
        pickerRow->addWidget(segment, 1);
    }
    connect(m_picker, &QButtonGroup::idClicked, this,
            [this](int id) { selectDocument(static_cast<LegalDocument>(id)); });
    column->addLayout(pickerRow);

    m_document = new QPlainTextEdit(this);
    m_document->setObjectName(QStringLiteral("legalDocumentText"));
    m_document->setReadOnly(true);
    // Has to follow setReadOnly, which sets interaction flags of its own and would replace these.
    m_document->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_document->setFrameShape(QFrame::NoFrame);
    m_document->setFont(ui::textStyleFont(ui::TextStyle::body));
    m_document->document()->setDocumentMargin(20);
    m_document->setPlainText(text(m_selectedDoc));
    QPalette documentPalette = m_document->palette();
    // Base is the colour a text view paints behind its text; with the window's colour the document
    // blends into the gate.
    documentPalette.setColor(QPalette::Base, ui::color::windowBackground());
    m_document->setPalette(documentPalette);
    // Any movement of the disclaimer's text counts as having read it.
    connect(m_document->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolling the EULA or the privacy policy does not count, and once the flag is set
        // further movement costs nothing.
        if (m_selectedDoc == LegalDocument::disclaimer && !m_didScrollDisclaimer) {
            m_didScrollDisclaimer = true;
            refreshAcceptButton();
        }
    });
    column->addWidget(m_document, 1);
    column->addWidget(divider(this));

    auto *footerPanel = new QWidget(this);
    // A plain child widget does not paint its palette's Window colour unless auto-fill is on, so
    // the panel colour below depends on this.
    footerPanel->setAutoFillBackground(true);
    QPalette footerPalette = footerPanel->palette();
    footerPalette.setColor(QPalette::Window, ui::color::panelBackground());
    footerPanel->setPalette(footerPalette);
    auto *footer = new QVBoxLayout(footerPanel);
    footer->setContentsMargins(20, 20, 20, 20);
    footer->setSpacing(14);

    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(8);
    m_agree = new QCheckBox(footerPanel);
    setIdentifier(m_agree, QStringLiteral("legalAgreeToggle"));
    ui::setAccessibilityLabel(m_agree, QStringLiteral("Agree to Disclaimer and EULA"));
    auto *agreeText = new QLabel(
        QStringLiteral("I have read the Disclaimer and EULA. I am solely responsible for my files and backups. I use "
                       "Vellomar at my own risk. The publisher has no liability (including US $0 where permitted by "
                       "law) for data loss or any other damages."),
        footerPanel);
    agreeText->setObjectName(QStringLiteral("legalAgreeText"));
    agreeText->setFont(ui::textStyleFont(ui::TextStyle::callout));
    agreeText->setWordWrap(true);
    agreeText->setBuddy(m_agree);
    // Clicking the wrapped text ticks the box, as a checkbox's own label would.
    agreeText->installEventFilter(this);
    agreeText->setCursor(Qt::PointingHandCursor);
    agreeRow->addWidget(m_agree, 0, Qt::AlignTop);
    agreeRow->addWidget(agreeText, 1);
    footer->addLayout(agreeRow);
    // Handles both directions: unticking disables the button again.
    connect(m_agree, &QCheckBox::toggled, this, [this] { refreshAcceptButton(); });
    m_agreeText = agreeText;

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(secondaryLabel(QStringLiteral("You can re-open these documents anytime in Settings."), footerPanel));
    buttons->addStretch(1);
    auto *quit = new QPushButton(QStringLiteral("Quit"), footerPanel);
    quit->setObjectName(QStringLiteral("legalQuitButton"));
    quit->setAutoDefault(false);
    connect(quit, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without a callback the button does
        // nothing.
        if (m_onQuit)
            m_onQuit();
    });
    buttons->addWidget(quit);
    m_acceptButton = new QPushButton(QStringLiteral("I Agree — Continue"), footerPanel);
    setIdentifier(m_acceptButton, QStringLiteral("legalAcceptButton"));
    m_acceptButton->setAutoDefault(false);
    m_acceptButton->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 12px")));
    connect(m_acceptButton, &QPushButton::clicked, this, &LegalAcceptanceView::accept);
    buttons->addWidget(m_acceptButton);
    footer->addLayout(buttons);
    column->addWidget(footerPanel);

    // Return and the keypad's Enter are different keys to Qt, so each needs its own shortcut.
    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto *enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    for (QShortcut *shortcut : {returnKey, enterKey}) {
        // The keys act only while the focus is in this view or one of its children, not elsewhere
        // in the same window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_acceptButton->isEnabled())
                accept();
        });
    }
    auto *escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeKey->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape clicks the button instead of calling m_onQuit, so key and mouse run the same handler.
    connect(escapeKey, &QShortcut::activated, quit, &QPushButton::click);

    refreshAcceptButton();
}

// Serves both a click on a segment and a call from code. The segment, the stored selection, the
// text and the accept button are brought into line in that order.
void LegalAcceptanceView::selectDocument(LegalDocument document)
{
    // After a click the segment is already checked; this is for calls from code. setChecked does
    // not emit idClicked, so the method is not entered again.
    if (QAbstractButton *segment = m_picker->button(static_cast<int>(document)))
        segment->setChecked(true);
    if (document == m_selectedDoc)
        return;
    // Must change before the text does: replacing the text can move the scroll bar, and the
    // handler would otherwise credit that movement to the previous document. Leaving a scrolled
    // disclaimer for the EULA is such a case.
    m_selectedDoc = document;
    m_document->setPlainText(text(document));
    // Switching to the disclaimer is enough by itself, since a text that fits the view never moves
    // the scroll bar.
    if (document == LegalDocument::disclaimer)
        m_didScrollDisclaimer = true;
    refreshAcceptButton();
}

void LegalAcceptanceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window returns;
    // those must not undo what the user has already read.
    if (!event->spontaneous()) {
        // Starts over on each show made by the program: true with the disclaimer selected, false
        // with the EULA selected until the user switches to the disclaimer. The checkbox keeps its
        // state.
        m_didScrollDisclaimer = m_selectedDoc == LegalDocument::disclaimer;
        refreshAcceptButton();
    }
}

bool LegalAcceptanceView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_agreeText && event->type() == QEvent::MouseButtonRelease) {
        // toggle emits toggled, which refreshes the accept button, so nothing more is needed here.
        // Returning true keeps the release from reaching the label.
        m_agree->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The one place that enables or disables the accept button. Whatever changes either condition has
// to call it, because accept relies on the button's state.
void LegalAcceptanceView::refreshAcceptButton()
{
    m_acceptButton->setEnabled(m_agree->isChecked() && m_didScrollDisclaimer);
}

void LegalAcceptanceView::accept()
{
    // Repeats the test the shortcuts make, so no caller can record an acceptance while a condition
    // is unmet.
    if (!m_acceptButton->isEnabled())
        return;
    // The gate goes at once; the record's syncs are the preferences' worker's. A failure is told
    // to the window, which outlives the gate.
    recordLegalAcceptanceSoon(window(), m_onNotSaved);
    // Runs after the record has been requested, so a callback that asks hasAcceptedCurrentLegal
    // already gets the new answer.
    if (m_onAccept)
        m_onAccept();
}

// The text is read once, here; a sheet that stays open does not follow later changes to the
// resource.
LegalDocumentSheet::LegalDocumentSheet(LegalDocument document, QWidget *parent) : QDialog(parent)
{
    setIdentifier(this, QStringLiteral("legalDocumentSheet"));
    setWindowTitle(title(document));
    // Blocks input to the parent window while the sheet is open, and leaves unrelated windows
    // usable.
    setWindowModality(Qt::WindowModal);
    setFixedSize(640, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *heading = new QLabel(title(document), this);
    heading->setFont(ui::textStyleFont(ui::TextStyle::title2, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    setIdentifier(done, QStringLiteral("legalDocumentDone"));
    // The default button is what Return presses in a dialog; Escape closes the sheet through
    // QDialog itself.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(divider(this));
    auto *body = new QPlainTextEdit(this);
    body->setObjectName(QStringLiteral("legalDocumentSheetText"));
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setFont(ui::textStyleFont(ui::TextStyle::body));
    body->document()->setDocumentMargin(20);
    body->setPlainText(text(document));
    column->addWidget(body, 1);
}

} // namespace vellomar::settings
