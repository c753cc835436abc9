/*
 * Shows one side of the comparison: a header with the side's letter and file buttons, a frame for
 * the media, and the file's name and folder. The constructor builds everything except the media,
 * which setItem creates through showMedia once there is a file to show. Later setItem calls
 * refresh the texts and the keeper styling each time, but touch the media just when the path or
 * kind differs. The pane changes no data itself; failures and presses on a photo leave it as
 * signals.
 */
#include "duplicates/ComparePane.h"

#include "duplicates/ComparePhotoStage.h"
#include "previews/InlineMediaPreview.h"
#include "ui/Accessibility.h"
#include "ui/RevealInFileManager.h"
#include "ui/ElidedLabel.h"
#include "ui/FileOpeningGuard.h"
#include "ui/MediaThumbnail.h"
#include "ui/SymbolIcons.h"
#include "ui/SymbolLabel.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomar::duplicates {
namespace {

constexpr int kThumbnailSide = 140;
constexpr int kPlayerMinHeight = 200;
constexpr int kPlayerMaxHeight = 420;

// The button shows an icon without text, so `help` serves both as its tooltip and as its name for
// assistive tools.
QToolButton *makeIconButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(ui::symbolIcon(symbol));
    button->setAutoRaise(true);
    button->setToolTip(help);
    // Tab reaches it; a click leaves the keys with the comparison.
    button->setFocusPolicy(Qt::TabFocus);
    ui::setAccessibilityLabel(button, help);
    return button;
}

} // namespace

// Leaves the media frame empty: until the first setItem there is no file whose kind could decide
// which widget belongs there.
ComparePane::ComparePane(CompareSide side, CompareViewportModel &viewport, QWidget *parent)
    : ui::RoundedPanel(16, parent), m_side(side), m_viewport(viewport), m_letter(new QLabel(this)),
      m_keeperBadge(new ui::SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Keeping"), this)),
      m_candidateLabel(new QLabel(this)), m_mediaFrame(new ui::RoundedPanel(12, this)),
      m_mediaLayout(new QVBoxLayout(m_mediaFrame)), m_name(new ui::ElidedLabel(this)), m_folder(new ui::ElidedLabel(this))
{
    const bool isA = side == CompareSide::a;
    setObjectName(isA ? QStringLiteral("comparePaneA") : QStringLiteral("comparePaneB"));
    setFillColor(ui::color::panelBackground());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_letter->setText(isA ? QStringLiteral("A") : QStringLiteral("B"));
    m_letter->setFont(ui::textStyleFont(ui::TextStyle::caption, QFont::Bold));
    m_letter->setContentsMargins(7, 3, 7, 3);
    header->addWidget(m_letter);
    m_keeperBadge->setObjectName(QStringLiteral("compareKeeperBadge"));
    m_keeperBadge->setTextFont(ui::textStyleFont(ui::TextStyle::caption, QFont::DemiBold));
    m_keeperBadge->setColor(ui::color::appAccent());
    ui::setAccessibilityLabel(m_keeperBadge, QStringLiteral("Keeping"));
    header->addWidget(m_keeperBadge);
    m_candidateLabel->setObjectName(QStringLiteral("compareCandidateLabel"));
    m_candidateLabel->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_candidateLabel);
    header->addWidget(m_candidateLabel);
    header->addStretch(1);
    auto *reveal = makeIconButton(QStringLiteral("folder"), QStringLiteral("Reveal in the file manager"), this);
    reveal->setObjectName(isA ? QStringLiteral("compareRevealButtonA") : QStringLiteral("compareRevealButtonB"));
    // Connected once for the pane's lifetime; the path is read from m_item at the click, so the
    // button follows whichever file is shown then.
    connect(reveal, &QToolButton::clicked, this, [this] {
        if (const platform::Status shown = ui::revealInFileManager(m_item.path); !shown.ok())
            Q_EMIT revealFailed(shown.error().message);
    });
    header->addWidget(reveal);
    auto *open = makeIconButton(QStringLiteral("arrow.up.forward.square"), QStringLiteral("Open in the default app"), this);
    open->setObjectName(isA ? QStringLiteral("compareOpenButtonA") : QStringLiteral("compareOpenButtonB"));
    connect(open, &QToolButton::clicked, this, [this] {
        // An empty string means nothing was refused; any other text is the reason, passed on for
        // the host to present.
        const QString refusal = ui::openFileIfSafe(m_item.path);
        if (!refusal.isEmpty())
            Q_EMIT openRefused(refusal);
    });
    header->addWidget(open);
    column->addLayout(header);

    m_mediaFrame->setFillColor(ui::color::withOpacity(ui::color::appAccent(), 0.06));
    m_mediaFrame->setStrokeColor(ui::color::subtleFill());
    m_mediaFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_mediaLayout->setContentsMargins(1, 1, 1, 1);
    column->addWidget(m_mediaFrame, 1);

    auto *footer = new QVBoxLayout;
    footer->setSpacing(2);
    m_name->setObjectName(QStringLiteral("compareFileName"));
    m_name->setFont(ui::textStyleFont(ui::TextStyle::body, QFont::Medium));
    footer->addWidget(m_name);
    m_folder->setObjectName(QStringLiteral("compareFolderPath"));
    // Cuts long paths at the front, so the folders nearest to the file stay readable.
    m_folder->setElideMode(Qt::ElideLeft);
    m_folder->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_folder);
    footer->addWidget(m_folder);
    column->addLayout(footer);
    // Applied once without an item so that the badge and the candidate text, which share the
    // header, are not both visible before the first setItem.
    applyKeeperLook();
}

void ComparePane::setItem(const core::MediaItem &item, bool isKeeper, const QString &candidateText)
{
    // Has to be worked out before m_item is overwritten. When the same file merely changes role,
    // or gets a new candidate text, this is false and a running player is left undisturbed;
    // m_hasItem forces the first call to build the media.
    const bool mediaChanged = !m_hasItem || item.path != m_item.path || item.kind != m_item.kind;
    m_item = item;
    m_hasItem = true;
    m_isKeeper = isKeeper;
    m_candidateLabel->setText(candidateText);
    // For "/photos/trip/a.jpg" the name line reads "a.jpg" and the folder line "/photos/trip".
    const QFileInfo info(item.path);
    m_name->setFullText(info.fileName());
    m_folder->setFullText(info.path());
    applyKeeperLook();
    if (mediaChanged)
        showMedia();
}

// Puts the whole keeper or candidate appearance in one place: exactly one of badge and candidate
// text is visible, and the letter is white on solid accent for a keeper, accent on a 15% tint
// otherwise. The colours are written into the style sheet as values, so they stay as they are
// until the next call.
void ComparePane::applyKeeperLook()
{
    const QColor accent = ui::color::appAccent();
    m_keeperBadge->setVisible(m_isKeeper);
    m_candidateLabel->setVisible(!m_isKeeper);
    m_letter->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px;")
                                .arg(ui::cssColor(m_isKeeper ? QColor(Qt::white) : accent),
                                     ui::cssColor(m_isKeeper ? accent : ui::color::withOpacity(accent, 0.15))));
    setStrokeColor(m_isKeeper ? ui::color::withOpacity(accent, 0.45) : ui::color::subtleFill());
}

void ComparePane::showMedia()
{
    // A photo keeps its stage (and its decode) across items; other kinds get a new widget,
    // so a player never carries one file's state over to the next.
    if (m_item.kind == core::MediaKind::photo && m_stage) {
        // The stage is already in the layout and connected, so a new path is all it needs.
        m_stage->setPath(m_item.path);
        return;
    }
    // For a photo, m_media and m_stage point to the same widget, so m_stage must be cleared along
    // with the deletion; otherwise the check above would use a dangling pointer. Going photo,
    // video, photo therefore builds a second stage. Deleting the widget also takes it out of the
    // layout.
    delete m_media;
    m_stage = nullptr;
    QWidget *media = nullptr;
    switch (m_item.kind) {
    case core::MediaKind::photo:
        m_stage = new ComparePhotoStage(m_viewport, m_side == CompareSide::a, m_mediaFrame);
        // Signal to signal: a press on the photo is passed on as the pane's own mediaPressed,
        // while the other kinds of media are not connected to it.
        connect(m_stage, &ComparePhotoStage::pressed, this, &ComparePane::mediaPressed);
        m_stage->setPath(m_item.path);
        media = m_stage;
        break;
    case core::MediaKind::video:
    case core::MediaKind::audio: {
        // The holder gives the player an 8-pixel margin inside the frame and is what m_media
        // points to, so deleting it deletes the player as its child.
        auto *holder = new QWidget(m_mediaFrame);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new previews::InlineMediaPreview(m_item.path, m_item.kind, kPlayerMinHeight,
                                                           kPlayerMaxHeight, holder));
        holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        media = holder;
        break;
    }
    default:
        media = new ui::MediaThumbnail(m_item.path, m_item.kind, kThumbnailSide, m_mediaFrame);
        break;
    }
    m_media = media;
    // A photo gets the stretch and no alignment, so it fills the frame. Players and thumbnails are
    // centred instead, which keeps them near their preferred size rather than pulled out to the
    // frame's edges.
    m_mediaLayout->addWidget(media, m_item.kind == core::MediaKind::photo ? 1 : 0, Qt::Alignment());
    if (m_item.kind != core::MediaKind::photo)
        m_mediaLayout->setAlignment(media, Qt::AlignCenter);
}

} // namespace vellomar::duplicates
