#include "duplicates/DuplicateItemRow.h"

#include "app/Accessibility.h"
#include "app/Theme.h"
#include "duplicates/ByteCountText.h"
#include "duplicates/ElidedLabel.h"
#include "duplicates/MediaThumbnail.h"
#include "duplicates/SymbolLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::duplicates {

namespace {

constexpr int kThumbnailSide = 56;

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QString folderOf(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    return folder == QStringLiteral(".") ? QString() : folder;
}

} // namespace

DuplicateItemRow::DuplicateItemRow(QWidget *parent) : app::RoundedPanel(12, parent)
{
    app::setAccessibilityIdentifier(this, QStringLiteral("exactItemRow"));
    setStrokeColor(Qt::transparent);
    setFillColor(Qt::transparent);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    m_thumbnail = new MediaThumbnail(QString(), core::MediaKind::other, kThumbnailSide, this);
    layout->addWidget(m_thumbnail, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("exactItemName"));
    QFont nameFont = app::textStyleFont(app::TextStyle::body);
    nameFont.setWeight(QFont::Medium);
    m_name->setFont(nameFont);
    m_folder = new ElidedLabel(this);
    m_folder->setObjectName(QStringLiteral("exactItemFolder"));
    m_folder->setFont(app::textStyleFont(app::TextStyle::caption));
    setTextColor(m_folder, app::color::secondary());
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("exactItemSize"));
    m_size->setFont(app::textStyleFont(app::TextStyle::caption2));
    setTextColor(m_size, app::color::withOpacity(app::color::primary(), 0.3));
    texts->addWidget(m_name);
    texts->addWidget(m_folder);
    texts->addWidget(m_size);
    // The text column takes the room that is left and cuts its lines short, so a long name
    // or folder never widens the row.
    layout->addLayout(texts, 1);

    m_badge = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Keeping"), this);
    app::setAccessibilityIdentifier(m_badge, QStringLiteral("exactKeeperBadge"));
    app::setAccessibilityLabel(m_badge, QStringLiteral("Keeping"));
    QFont badgeFont = app::textStyleFont(app::TextStyle::caption);
    badgeFont.setWeight(QFont::DemiBold);
    m_badge->setTextFont(badgeFont);
    m_badge->setColor(app::color::appAccent());
    m_badge->setContentsMargins(10, 5, 10, 5);
    m_badge->setToolTip(QStringLiteral(
        "This is the file Vellomar will keep. Pick \u201CKeep this\u201D on another row to change it."));
    m_badge->setAutoFillBackground(false);
    m_badge->setAttribute(Qt::WA_StyledBackground, true);
    {
        QColor capsule = app::color::appAccent();
        capsule.setAlphaF(0.15);
        const int radius = (m_badge->sizeHint().height()) / 2;
        m_badge->setStyleSheet(QStringLiteral("#exactKeeperBadge { background-color: %1; border-radius: %2px; }")
                                   .arg(capsule.name(QColor::HexArgb))
                                   .arg(radius));
    }
    layout->addWidget(m_badge, 0, Qt::AlignVCenter);

    m_keepButton = new QPushButton(QStringLiteral("Keep this"), this);
    app::setAccessibilityIdentifier(m_keepButton, QStringLiteral("exactKeepThisButton"));
    // The button moves the keeper mark only; nothing is quarantined until the user asks.
    m_keepButton->setToolTip(QStringLiteral(
        "Make this the file Vellomar keeps in this group. Nothing moves until you quarantine."));
    m_keepButton->setAttribute(Qt::WA_MacSmallSize);
    connect(m_keepButton, &QPushButton::clicked, this, &DuplicateItemRow::keepClicked);
    layout->addWidget(m_keepButton, 0, Qt::AlignVCenter);

    m_quarantineButton = new QPushButton(QStringLiteral("Quarantine"), this);
    app::setAccessibilityIdentifier(m_quarantineButton, QStringLiteral("exactQuarantineOneButton"));
    m_quarantineButton->setToolTip(QStringLiteral("Move just this file to Quarantine"));
    m_quarantineButton->setAttribute(Qt::WA_MacSmallSize);
    setTextColor(m_quarantineButton, QColor(0xd7, 0x30, 0x2a));
    connect(m_quarantineButton, &QPushButton::clicked, this, &DuplicateItemRow::quarantineClicked);
    layout->addWidget(m_quarantineButton, 0, Qt::AlignVCenter);
}

void DuplicateItemRow::setItem(const core::MediaItem &item, bool isKeeper)
{
    m_item = item;
    m_isKeeper = isKeeper;
    const QString fileName = QFileInfo(item.path).fileName();
    app::setAccessibilityLabel(this, fileName);
    m_thumbnail->setFile(item.path, item.kind);
    m_name->setFullText(fileName);
    m_folder->setFullText(folderOf(item.path));
    m_size->setText(formatByteCount(item.byteSize));
    setFillColor(isKeeper ? app::color::withOpacity(app::color::appAccent(), 0.06) : QColor(Qt::transparent));
    m_badge->setVisible(isKeeper);
    m_keepButton->setVisible(!isKeeper);
    m_quarantineButton->setVisible(!isKeeper);
    update();
}

} // namespace vellomar::duplicates
