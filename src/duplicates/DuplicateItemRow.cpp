/*
 * Builds one row of a duplicate group card and refills it in place for whichever file it has to
 * show. The constructor makes every child widget once, the badge and both buttons included, and
 * fixes the height while all of them still count in the layout. After that, setItem changes only
 * texts, thumbnail, tint and visibility, and it must run before a new row is shown, or badge and
 * buttons appear together. The measured height lives in a process-wide variable that fixedHeight
 * and later rows share.
 */
#include "duplicates/DuplicateItemRow.h"

#include "ui/Accessibility.h"
#include "ui/Theme.h"
#include "platform/ByteCountText.h"
#include "ui/ElidedLabel.h"
#include "ui/MediaThumbnail.h"
#include "ui/SymbolLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::duplicates {

namespace {

constexpr int kThumbnailSide = 56;

// Measured on the first row built; the same for every row of the process.
int g_fixedHeight = 0;

// Sets both text roles because labels draw with WindowText and buttons with ButtonText, so one
// helper serves the folder line and the Quarantine button. The other palette roles keep their
// values.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QString folderOf(const QString &path)
{
    // QFileInfo gives "." for a bare file name: "a.jpg" yields an empty folder line, while
    // "/photos/a.jpg" yields "/photos".
    const QString folder = QFileInfo(path).path();
    return folder == QStringLiteral(".") ? QString() : folder;
}

} // namespace

DuplicateItemRow::DuplicateItemRow(QWidget *parent) : ui::RoundedPanel(12, parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("exactItemRow"));
    setStrokeColor(Qt::transparent);
    setFillColor(Qt::transparent);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    m_thumbnail = new ui::MediaThumbnail(QString(), core::MediaKind::other, kThumbnailSide, this);
    layout->addWidget(m_thumbnail, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new ui::ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("exactItemName"));
    QFont nameFont = ui::textStyleFont(ui::TextStyle::body);
    nameFont.setWeight(QFont::Medium);
    m_name->setFont(nameFont);
    m_folder = new ui::ElidedLabel(this);
    m_folder->setObjectName(QStringLiteral("exactItemFolder"));
    m_folder->setFont(ui::textStyleFont(ui::TextStyle::caption));
    setTextColor(m_folder, ui::color::secondary());
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("exactItemSize"));
    m_size->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    setTextColor(m_size, ui::color::withOpacity(ui::color::primary(), 0.3));
    texts->addWidget(m_name);
    texts->addWidget(m_folder);
    texts->addWidget(m_size);
    // The text column takes the room that is left and cuts its lines short, so a long name
    // or folder never widens the row.
    layout->addLayout(texts, 1);

    m_badge = new ui::SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Keeping"), this);
    ui::setAccessibilityIdentifier(m_badge, QStringLiteral("exactKeeperBadge"));
    ui::setAccessibilityLabel(m_badge, QStringLiteral("Keeping"));
    QFont badgeFont = ui::textStyleFont(ui::TextStyle::caption);
    badgeFont.setWeight(QFont::DemiBold);
    m_badge->setTextFont(badgeFont);
    m_badge->setColor(ui::color::appAccent());
    m_badge->setContentsMargins(10, 5, 10, 5);
    m_badge->setToolTip(QStringLiteral(
        "This is the file Vellomar will keep. Pick \u201CKeep this\u201D on another row to change it."));
    m_badge->setAutoFillBackground(false);
    // Lets a plain QWidget subclass paint the background its style sheet asks for.
    m_badge->setAttribute(Qt::WA_StyledBackground, true);
    {
        QColor capsule = ui::color::appAccent();
        capsule.setAlphaF(0.15);
        // Half the height gives fully round ends: a 26 pixel badge gets a radius of 13. The font
        // and margins must be set before this line, as both feed the size hint.
        const int radius = (m_badge->sizeHint().height()) / 2;
        // The selector matches by object name, so the capsule shows only while the badge carries
        // this one. HexArgb keeps the 15% alpha (#26 and then the colour), which the default name
        // format would drop.
        m_badge->setStyleSheet(QStringLiteral("#exactKeeperBadge { background-color: %1; border-radius: %2px; }")
                                   .arg(capsule.name(QColor::HexArgb))
                                   .arg(radius));
    }
    layout->addWidget(m_badge, 0, Qt::AlignVCenter);

    m_keepButton = new QPushButton(QStringLiteral("Keep this"), this);
    ui::setAccessibilityIdentifier(m_keepButton, QStringLiteral("exactKeepThisButton"));
    // The button moves the keeper mark only; nothing is quarantined until the user asks.
    m_keepButton->setToolTip(QStringLiteral(
        "Make this the file Vellomar keeps in this group. Nothing moves until you quarantine."));
    m_keepButton->setAttribute(Qt::WA_MacSmallSize);
    // The signal carries no item; a listener reads item() to learn which file the click was for.
    connect(m_keepButton, &QPushButton::clicked, this, &DuplicateItemRow::keepClicked);
    layout->addWidget(m_keepButton, 0, Qt::AlignVCenter);

    m_quarantineButton = new QPushButton(QStringLiteral("Quarantine"), this);
    ui::setAccessibilityIdentifier(m_quarantineButton, QStringLiteral("exactQuarantineOneButton"));
    m_quarantineButton->setToolTip(QStringLiteral("Move just this file to Quarantine"));
    m_quarantineButton->setAttribute(Qt::WA_MacSmallSize);
    setTextColor(m_quarantineButton, QColor(0xd7, 0x30, 0x2a));
    connect(m_quarantineButton, &QPushButton::clicked, this, &DuplicateItemRow::quarantineClicked);
    layout->addWidget(m_quarantineButton, 0, Qt::AlignVCenter);

    // Nothing is hidden yet, so the layout measures the badge and the buttons alike.
    if (g_fixedHeight == 0)
        g_fixedHeight = layout->sizeHint().height();
    // Later rows take the first row's height without asking their own layout, so nothing that
    // affects height may differ between rows. The layout's vertical margins are included: contents
    // 60 high make a row of 80.
    setFixedHeight(g_fixedHeight);
}

int DuplicateItemRow::fixedHeight()
{
    // Asked before any row exists, this builds a throwaway row whose constructor stores the
    // height. That needs a running QApplication, as for any widget; later calls just read the
    // value.
    if (g_fixedHeight == 0)
        DuplicateItemRow probe;
    return g_fixedHeight;
}

QList<QWidget *> DuplicateItemRow::focusChain() const
{
    // The keeper's buttons are hidden, so it offers no stop for the Tab key.
    if (m_isKeeper)
        return {};
    return {m_keepButton, m_quarantineButton};
}

void DuplicateItemRow::setItem(const core::MediaItem &item, bool isKeeper)
{
    m_item = item;
    m_isKeeper = isKeeper;
    const QString fileName = QFileInfo(item.path).fileName();
    ui::setAccessibilityLabel(this, fileName);
    m_thumbnail->setFile(item.path, item.kind);
    m_name->setFullText(fileName);
    m_folder->setFullText(folderOf(item.path));
    m_size->setText(platform::formatByteCount(item.byteSize));
    // The transparent case matters too: a reused row that last showed a keeper must lose its tint.
    setFillColor(isKeeper ? ui::color::withOpacity(ui::color::appAccent(), 0.06) : QColor(Qt::transparent));
    m_badge->setVisible(isKeeper);
    // Hiding a focused button makes Qt look for the next focus widget. During a card layout
    // GroupCardList::focusNextPrevChild catches that and takes the focus itself.
    m_keepButton->setVisible(!isKeeper);
    m_quarantineButton->setVisible(!isKeeper);
    update();
}

} // namespace vellomar::duplicates
