#include "previews/InlineMediaPreview.h"

#include "previews/BusyIndicator.h"
#include "previews/FirstFramePoster.h"
#include "previews/MediaPlayerModel.h"
#include "previews/PlaybackControls.h"
#include "previews/Scheduler.h"
#include "ui/Accessibility.h"
#include "ui/ElidedLabel.h"
#include "ui/RoundedPanel.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace vellomar::previews {
namespace {

constexpr int kVideoCornerRadius = 12;
constexpr int kAudioCornerRadius = 10;
constexpr int kLargePlaySymbol = 56;

} // namespace

InlineMediaPreview::InlineMediaPreview(const QString &path, core::MediaKind kind, int minHeight,
                                       std::optional<int> maxHeight, QWidget *parent,
                                       MediaPlayerModel::PlayerFactory playerFactory)
    : QWidget(parent), m_path(path), m_kind(kind), m_scheduler(std::make_unique<TimerScheduler>()),
      m_model(std::make_unique<MediaPlayerModel>(*m_scheduler, std::move(playerFactory)))
{
    if (m_kind == core::MediaKind::video)
        buildVideoLayout(minHeight, maxHeight);
    else if (m_kind == core::MediaKind::audio)
        buildAudioLayout();
    else
        setFixedSize(0, 0);
}

InlineMediaPreview::~InlineMediaPreview()
{
    // The player lets go of the video widget before the widget goes.
    m_model->tearDown();
}

bool InlineMediaPreview::plays() const
{
    return m_kind == core::MediaKind::video || m_kind == core::MediaKind::audio;
}

void InlineMediaPreview::setFile(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    if (m_nameLabel)
        static_cast<ui::ElidedLabel *>(m_nameLabel)->setFullText(QFileInfo(path).fileName());
    if (plays() && isVisible())
        prepare();
}

void InlineMediaPreview::prepare()
{
    m_model->prepare(m_path, m_kind);
    if (m_poster)
        m_poster->load(m_path);
}

void InlineMediaPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is no new showing; the player keeps its place.
    if (plays() && !event->spontaneous())
        prepare();
}

void InlineMediaPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->tearDown();
}

void InlineMediaPreview::buildVideoLayout(int minHeight, std::optional<int> maxHeight)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *stage = new ui::RoundedPanel(kVideoCornerRadius, this);
    stage->setFillColor(ui::color::withOpacity(Qt::black, 0.85));
    stage->setStrokeColor(Qt::transparent);
    outer->addWidget(stage);
    // The style's hover panel is light: the white symbols would vanish into it on the dark stage.
    stage->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 6px; padding: 2px; }"
                                        "QToolButton:hover { background: %1; }"
                                        "QToolButton:pressed { background: %2; }"
                                        "QToolButton:focus { border-color: %3; }")
                             .arg(ui::cssColor(ui::color::withOpacity(Qt::white, 0.15)),
                                  ui::cssColor(ui::color::withOpacity(Qt::white, 0.28)),
                                  ui::cssColor(ui::color::focusRing())));
    setMinimumHeight(minHeight);
    if (maxHeight)
        setMaximumHeight(std::max(*maxHeight, minHeight));

    m_videoPages = new QStackedLayout(stage);

    m_playPage = new QWidget(stage);
    auto *playLayout = new QVBoxLayout(m_playPage);
    auto *largePlay = new QToolButton(m_playPage);
    ui::setAccessibilityIdentifier(largePlay, QStringLiteral("quarantinePlayButton"));
    ui::setAccessibilityLabel(largePlay, tr("Play"));
    largePlay->setAutoRaise(true);
    largePlay->setFocusPolicy(Qt::TabFocus);
    largePlay->setIconSize(QSize(kLargePlaySymbol, kLargePlaySymbol));
    largePlay->setIcon(QIcon(ui::symbolPixmap(QStringLiteral("play.circle.fill"), kLargePlaySymbol,
                                              ui::color::withOpacity(Qt::white, 0.9), devicePixelRatioF())));
    connect(largePlay, &QToolButton::clicked, m_model.get(), [this] { m_model->play(); });
    playLayout->addWidget(largePlay, 0, Qt::AlignCenter);
    m_videoPages->addWidget(m_playPage);

    m_loadingPage = new QWidget(stage);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(makeBusyIndicator(m_loadingPage), 0, Qt::AlignCenter);
    m_videoPages->addWidget(m_loadingPage);

    m_playerPage = new QWidget(stage);
    auto *playerLayout = new QVBoxLayout(m_playerPage);
    playerLayout->setContentsMargins(8, 8, 8, 8);
    playerLayout->setSpacing(6);
    // The picture: the file's first frame until the player has played, then the player's own.
    // The video widget is made with the first player: making one loads the media backend.
    m_screen = new QWidget(m_playerPage);
    ui::setAccessibilityIdentifier(m_screen, QStringLiteral("quarantinePlayer"));
    m_screenPages = new QStackedLayout(m_screen);
    m_poster = new FirstFramePoster(m_screen);
    m_poster->setObjectName(QStringLiteral("quarantinePlayerFirstFrame"));
    m_screenPages->addWidget(m_poster);
    connect(m_poster, &FirstFramePoster::frameChanged, this, [this] { refreshVideoStage(); });
    playerLayout->addWidget(m_screen, 1);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    auto *playPause = new PlayPauseButton(*m_model, 16, Qt::white, m_playerPage);
    playPause->setObjectName(QStringLiteral("quarantinePlayerPlayPause"));
    playPause->setAutoRaise(true);
    auto *time = new PlaybackTimeLabel(*m_model, m_playerPage);
    time->setObjectName(QStringLiteral("quarantinePlayerTime"));
    time->setStyleSheet(QStringLiteral("color: ") + ui::cssColor(ui::color::withOpacity(Qt::white, 0.8)));
    auto *scrubber = new PlaybackScrubber(*m_model, m_playerPage);
    scrubber->setObjectName(QStringLiteral("quarantinePlayerScrubber"));
    ui::setAccessibilityLabel(scrubber, tr("Position"));
    auto *fullScreen = new QToolButton(m_playerPage);
    fullScreen->setObjectName(QStringLiteral("quarantinePlayerFullScreen"));
    fullScreen->setAutoRaise(true);
    fullScreen->setFocusPolicy(Qt::TabFocus);
    fullScreen->setIconSize(QSize(16, 16));
    fullScreen->setIcon(QIcon(ui::symbolPixmap(QStringLiteral("arrow.up.left.and.arrow.down.right"), 16, Qt::white,
                                               devicePixelRatioF())));
    fullScreen->setToolTip(tr("Full Screen"));
    ui::setAccessibilityLabel(fullScreen, fullScreen->toolTip());
    // Escape leaves full screen (the video widget handles it).
    connect(fullScreen, &QToolButton::clicked, this, [this] {
        if (m_videoWidget)
            m_videoWidget->setFullScreen(true);
    });
    controls->addWidget(playPause);
    controls->addWidget(time);
    controls->addWidget(scrubber, 1);
    controls->addWidget(fullScreen);
    playerLayout->addLayout(controls);
    m_videoPages->addWidget(m_playerPage);

    connect(m_model.get(), &MediaPlayerModel::playerChanged, this, [this] {
        m_playerHasPicture = false;
        if (QMediaPlayer *player = m_model->player())
            player->setVideoOutput(videoWidget());
        refreshVideoStage();
    });
    connect(m_model.get(), &MediaPlayerModel::isLoadingChanged, this, [this] { refreshVideoStage(); });
    refreshVideoStage();
}

QVideoWidget *InlineMediaPreview::videoWidget()
{
    if (!m_videoWidget) {
        m_videoWidget = new QVideoWidget(m_screen);
        m_videoWidget->setObjectName(QStringLiteral("quarantinePlayerVideo"));
        m_videoWidget->setAspectRatioMode(Qt::KeepAspectRatio);
        // The stage keeps the size the first frame gave it: the player learns the video's own
        // size only once it loads the file, when the user plays, and the controls must not
        // move away from under the pointer that pressed play.
        m_videoWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        m_screenPages->addWidget(m_videoWidget);
        // The player is given its file only when asked to play, and loading it takes a moment:
        // the first frame stays in sight until the player has a picture of its own to show.
        connect(m_videoWidget->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (!m_playerHasPicture && frame.isValid() && m_model->player()) {
                m_playerHasPicture = true;
                refreshVideoStage();
            }
        });
    }
    return m_videoWidget;
}

void InlineMediaPreview::refreshVideoStage()
{
    // A prepared player that has shown no picture yet shows the first frame, as a paused
    // player does; a file whose first frame could not be read shows the player's own (dark)
    // picture.
    if (m_videoWidget)
        m_screenPages->setCurrentWidget(m_playerHasPicture || m_poster->frame().isNull() ? static_cast<QWidget *>(m_videoWidget)
                                                                                  : m_poster);
    // The busy indicator only while there is nothing to show: a player still waiting for the
    // media backend's first load (seconds on a fresh start) shows the first frame meanwhile.
    if (m_model->player() || (m_model->isLoading() && !m_poster->frame().isNull()))
        m_videoPages->setCurrentWidget(m_playerPage);
    else if (m_model->isLoading())
        m_videoPages->setCurrentWidget(m_loadingPage);
    else
        m_videoPages->setCurrentWidget(m_playPage);
}

void InlineMediaPreview::buildAudioLayout()
{
    // A compact row: it never takes more height than its controls need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new ui::RoundedPanel(kAudioCornerRadius, this);
    panel->setFillColor(ui::color::withOpacity(ui::color::appAccent(), 0.06));
    panel->setStrokeColor(Qt::transparent);
    outer->addWidget(panel);

    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);

    const QFont symbolFont = ui::textStyleFont(ui::TextStyle::title2);
    const int symbolSize = QFontMetrics(symbolFont).height();
    auto *symbol = new QLabel(panel);
    symbol->setPixmap(ui::symbolPixmap(QStringLiteral("waveform"), symbolSize, ui::color::appAccent(),
                                       devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ui::ElidedLabel(panel);
    name->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::Medium));
    name->setFullText(QFileInfo(m_path).fileName());
    m_nameLabel = name;
    texts->addWidget(name);
    texts->addWidget(new PlaybackTimeLabel(*m_model, panel));
    row->addLayout(texts, 1);

    auto *playPause = new PlayPauseButton(*m_model, 18, Qt::white, panel);
    ui::setAccessibilityIdentifier(playPause, QStringLiteral("quarantinePlayButton"));
    playPause->setFixedSize(28, 28);
    playPause->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 6px; }"
                                            "QToolButton:disabled { background: %2; }")
                                 .arg(ui::cssColor(ui::color::appAccent()),
                                      ui::cssColor(ui::color::withOpacity(ui::color::appAccent(), 0.4))));
    row->addWidget(playPause, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    auto *scrubber = new PlaybackScrubber(*m_model, panel);
    ui::setAccessibilityIdentifier(scrubber, QStringLiteral("quarantineScrubber"));
    ui::setAccessibilityLabel(scrubber, tr("Position"));
    stack->addWidget(scrubber);
}

} // namespace vellomar::previews
