/*
 * Builds the widgets of one picture preview and keeps them in step with the model, the turn count,
 * the motion clip and the room allowed. A click either changes the model, whose signals then
 * update the widgets, or changes the turn or the live view here and calls `refresh()`. That method
 * works the whole layout out again from the current state, so it can be repeated freely once the
 * constructor has made the widgets. Loading goes through `resetAndLoad()`; a path set while the
 * preview is hidden waits for the next show event.
 */
#include "previews/FittedImagePreview.h"

#include "previews/AnimatedImageModel.h"
#include "previews/FittedImageGeometry.h"
#include "previews/FittedPictureBox.h"
#include "previews/InlineMediaPreview.h"
#include "previews/Scheduler.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QHideEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vellomar::previews {
namespace {

constexpr int kSpacing = 10;
constexpr int kModePickerMaxWidth = 220;
constexpr int kPlaySymbol = 18;
constexpr int kLiveMinHeight = 260;

QFont smallButtonFont()
{
    return ui::textStyleFont(ui::TextStyle::footnote);
}

QPushButton *smallButton(const QString &identifier, const QString &title, const QString &symbol, QWidget *parent)
{
    auto *button = new QPushButton(ui::symbolIcon(symbol), title, parent);
    // Tab reaches the controls; a click leaves the keyboard where it was (the compare keys,
    // the Quarantine's arrows), so Space never presses a control clicked a moment ago.
    button->setFocusPolicy(Qt::TabFocus);
    ui::setAccessibilityIdentifier(button, identifier);
    ui::setAccessibilityLabel(button, title);
    button->setFont(smallButtonFont());
    return button;
}

} // namespace

// The scheduler is declared before the model in the class, so it is built first and destroyed
// last, as the model's reference to it requires. Keep that order.
FittedImagePreview::FittedImagePreview(double maxWidth, double maxHeight, QWidget *parent)
    : QWidget(parent), m_maxWidth(maxWidth), m_maxHeight(maxHeight), m_scheduler(std::make_unique<TimerScheduler>()),
      m_model(std::make_unique<AnimatedImageModel>(*m_scheduler))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSpacing);
    // Top-aligned: the caption appearing or going never moves the controls above it.
    stack->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_pictureArea = new QWidget(this);
    // The box is in no layout: `refresh()` centres it in the area by hand, so its size can change
    // without moving the controls.
    m_box = new FittedPictureBox(m_pictureArea);
    stack->addWidget(m_pictureArea, 0, Qt::AlignHCenter);

    m_controls = new QWidget(this);
    m_controlsLines = new QBoxLayout(QBoxLayout::LeftToRight, m_controls);
    m_controlsLines->setContentsMargins(0, 0, 0, 0);
    m_controlsLines->setSpacing(kSpacing);
    auto *row = new QHBoxLayout;
    m_editLine = row;
    row->setSpacing(kSpacing);
    // The stretch factor gives this line the spare width, and the stretch at its end keeps its
    // buttons together, which pushes the playback controls to the far end of the row.
    m_controlsLines->addLayout(row, 1);
    auto *rotateLeft = smallButton(QStringLiteral("imageRotateLeft"), tr("Rotate left"), QStringLiteral("rotate.left"), m_controls);
    connect(rotateLeft, &QPushButton::clicked, this, [this] { turn(-1); });
    auto *rotateRight =
        smallButton(QStringLiteral("imageRotateRight"), tr("Rotate right"), QStringLiteral("rotate.right"), m_controls);
    connect(rotateRight, &QPushButton::clicked, this, [this] { turn(1); });
    m_liveButton = smallButton(QStringLiteral("imagePlayLive"), tr("Play Live"), QStringLiteral("livephoto"), m_controls);
    m_liveButton->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 8px")));
    connect(m_liveButton, &QPushButton::clicked, this, [this] { toggleLiveMotion(); });
    row->addWidget(rotateLeft);
    row->addWidget(rotateRight);
    row->addWidget(m_liveButton);
    row->addStretch(1);

    m_modePicker = new QWidget(m_controls);
    ui::setAccessibilityIdentifier(m_modePicker, QStringLiteral("animatedImagePlaybackMode"));
    ui::setAccessibilityLabel(m_modePicker, tr("Playback"));
    m_modePicker->setMaximumWidth(kModePickerMaxWidth);
    auto *segments = new QHBoxLayout(m_modePicker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_modeButtons = new QButtonGroup(m_modePicker);
    m_modeButtons->setExclusive(true);
    for (const AnimatedImagePlaybackMode mode : allPlaybackModes()) {
        auto *segment = new QToolButton(m_modePicker);
        segment->setObjectName(QStringLiteral("animatedImagePlaybackMode-") + rawValue(mode));
        segment->setText(playbackModeLabel(mode));
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::TabFocus);
        segment->setFont(smallButtonFont());
        // The button's id is the mode's enum value; the click handler below casts it back, and
        // `refreshModeButtons()` finds the button by it.
        m_modeButtons->addButton(segment, int(mode));
        segments->addWidget(segment);
    }
    connect(m_modeButtons, &QButtonGroup::idClicked, this,
            [this](int id) { m_model->setPlaybackMode(static_cast<AnimatedImagePlaybackMode>(id)); });
    // From here on `row` is the playback line, a separate layout so that it can move below the
    // turning buttons as a whole.
    row = new QHBoxLayout;
    m_playbackLine = row;
    row->setSpacing(kSpacing);
    m_controlsLines->addLayout(row);
    row->addWidget(m_modePicker);

    m_playButton = new QToolButton(m_controls);
    ui::setAccessibilityIdentifier(m_playButton, QStringLiteral("animatedImagePlayButton"));
    m_playButton->setIconSize(QSize(kPlaySymbol, kPlaySymbol));
    m_playButton->setFocusPolicy(Qt::TabFocus);
    // The handler asks the model rather than keeping a state of its own; the icon follows through
    // `isPlayingChanged`.
    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_model->isPlaying())
            m_model->pause();
        else
            m_model->play();
    });
    row->addWidget(m_playButton);

    m_frameLabel = new QLabel(m_controls);
    m_frameLabel->setObjectName(QStringLiteral("animatedImageFrameLabel"));
    m_frameLabel->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_frameLabel);
    row->addWidget(m_frameLabel);
    stack->addWidget(m_controls, 0, Qt::AlignHCenter);

    m_caption = new QLabel(tr("Live motion found — press Play Live to watch it move."), this);
    m_caption->setObjectName(QStringLiteral("imageLiveCaption"));
    m_caption->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    m_caption->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_caption->setWordWrap(true);
    ui::applySecondaryColor(m_caption);
    stack->addWidget(m_caption, 0, Qt::AlignHCenter);

    // The box size depends on the picture's size, so a new image needs the layout worked out again
    // as well as a repaint.
    connect(m_model.get(), &AnimatedImageModel::currentImageChanged, this, [this] {
        m_box->setImage(m_model->currentImage());
        refresh();
    });
    connect(m_model.get(), &AnimatedImageModel::isLoadingChanged, this, [this] { m_box->setLoading(m_model->isLoading()); });
    connect(m_model.get(), &AnimatedImageModel::isAnimatedChanged, this, [this] { refresh(); });
    connect(m_model.get(), &AnimatedImageModel::isPlayingChanged, this, [this] { refreshPlayButton(); });
    connect(m_model.get(), &AnimatedImageModel::frameIndexChanged, this,
            [this] { m_frameLabel->setText(m_model->frameLabel()); });
    // The model does not restart on a mode change by itself, so it is done here, whether the mode
    // came from the picker or from a caller using `model()`.
    connect(m_model.get(), &AnimatedImageModel::playbackModeChanged, this, [this] {
        refreshModeButtons();
        m_model->restart();
    });
    // The signals report changes only, so the starting state is applied once by hand, after every
    // widget that `refresh()` touches exists.
    refreshModeButtons();
    refreshPlayButton();
    refresh();
}

// Defined here because the header only forward-declares the scheduler and the model, and
// `std::unique_ptr` needs the complete types to delete them.
FittedImagePreview::~FittedImagePreview() = default;

// A different clip alone also counts as a new showing, which resets the turn and loads the picture
// again; `setLiveVideo()` changes the clip without that.
void FittedImagePreview::setFile(const QString &path, const std::optional<QString> &liveVideoPath)
{
    if (path == m_path && liveVideoPath == m_liveVideoPath)
        return;
    m_path = path;
    m_liveVideoPath = liveVideoPath;
    if (isVisible())
        resetAndLoad();
    else
        refresh();
}

void FittedImagePreview::setLiveVideo(const std::optional<QString> &liveVideoPath)
{
    m_awaitingLiveVideo = false;
    if (liveVideoPath != m_liveVideoPath) {
        m_liveVideoPath = liveVideoPath;
        // The clip playing belongs to the old path, so the box goes back to the picture. An answer
        // equal to the known path leaves a playing clip alone.
        if (m_showLiveMotion) {
            m_showLiveMotion = false;
            m_box->setContent(nullptr);
        }
    }
    refresh();
}

// Only `setLiveVideo()` ends the wait, so it must be called even when no clip is found, with no
// value; until then the empty room stays.
void FittedImagePreview::awaitLiveVideo()
{
    m_awaitingLiveVideo = true;
    refresh();
}

void FittedImagePreview::setMaximumPictureSize(double maxWidth, double maxHeight)
{
    m_maxWidth = maxWidth;
    m_maxHeight = maxHeight;
    refresh();
}

void FittedImagePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is no new showing: the turn and the frame stay.
    if (!event->spontaneous())
        resetAndLoad();
}

// Nothing resumes the animation later: the next real show loads the file afresh. Minimising the
// window is spontaneous and does not pause.
void FittedImagePreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->pause();
}

void FittedImagePreview::resetAndLoad()
{
    m_rotationTurns = 0;
    m_box->setRotationTurns(0);
    m_showLiveMotion = false;
    m_box->setContent(nullptr);
    if (!m_path.isEmpty())
        m_model->load(m_path);
    // The turn and the live view send no signal, so the layout is brought up to date here without
    // waiting for the decode.
    refresh();
}

// The count is not wrapped: four right turns leave 4, not 0. Sizing looks only at whether it is
// odd, which holds for negative counts too, since -1 % 2 is -1 and not 0.
void FittedImagePreview::turn(int delta)
{
    m_rotationTurns += delta;
    m_box->setRotationTurns(m_rotationTurns);
    refresh();
}

void FittedImagePreview::toggleLiveMotion()
{
    if (!m_liveVideoPath)
        return;
    m_showLiveMotion = !m_showLiveMotion;
    // A new player for every showing: the clip starts afresh each time.
    m_box->setContent(m_showLiveMotion
                          ? new InlineMediaPreview(*m_liveVideoPath, core::MediaKind::video, kLiveMinHeight, std::nullopt)
                          : nullptr);
    refresh();
}

std::optional<QSizeF> FittedImagePreview::imageSize() const
{
    const QImage &image = m_model->currentImage();
    // No value, rather than a zero size, makes the geometry choose the empty box.
    if (image.isNull())
        return std::nullopt;
    return QSizeF(image.size());
}

bool FittedImagePreview::showsAnimationControls() const
{
    return m_model->isAnimated() && !m_showLiveMotion;
}

QSizeF FittedImagePreview::fittedSize() const
{
    // The namespace is needed: inside the class the plain name finds this method, not the free
    // function.
    return previews::fittedSize(imageSize(), m_rotationTurns, m_maxWidth, m_maxHeight);
}

// A 200 × 400 picture in 600 × 500 is 250 wide upright and 600 wide after one turn, so the row is
// 600 wide in both positions.
double FittedImagePreview::controlsWidth() const
{
    // The wider of both turns, and the animation floor whether or not the clip is shown:
    // one width for the row whatever a click on it changes.
    const double widest = std::max(previews::fittedSize(imageSize(), 0, m_maxWidth, m_maxHeight).width(),
                                   previews::fittedSize(imageSize(), 1, m_maxWidth, m_maxHeight).width());
    return previews::controlsWidth(widest, m_model->isAnimated(), m_maxWidth);
}

// The order matters: texts and visibility are set before the two lines are measured at the end,
// since hidden widgets and old titles would give other widths.
void FittedImagePreview::refresh()
{
    // Rounded up so that a fractional maximum still has room for the rounded box: 300.4 gives an
    // area of 301 and a box of at most 300.
    const QSize area(int(std::ceil(m_maxWidth)), int(std::ceil(m_maxHeight)));
    m_pictureArea->setFixedSize(area);
    const QSizeF box = fittedSize();
    const QSize boxPixels(qRound(box.width()), qRound(box.height()));
    // A 600 × 300 box in a 600 × 400 area lands at (0, 50).
    m_box->setGeometry(QRect(QPoint((area.width() - boxPixels.width()) / 2, (area.height() - boxPixels.height()) / 2),
                             boxPixels));

    const int rowWidth = qRound(controlsWidth());
    m_controls->setFixedWidth(rowWidth);
    m_caption->setFixedWidth(rowWidth);
    // Shown or only kept room for, the caption is as high.
    m_caption->setFixedHeight(m_caption->heightForWidth(rowWidth));
    const bool live = m_liveVideoPath.has_value();
    m_liveButton->setVisible(live);
    for (QWidget *livePart : {static_cast<QWidget *>(m_liveButton), static_cast<QWidget *>(m_caption)}) {
        // Its room kept while hidden is that of its style sheet, as when shown.
        livePart->ensurePolished();
        QSizePolicy policy = livePart->sizePolicy();
        // Room is kept only while the answer is awaited; afterwards a hidden caption takes no
        // space in the column.
        policy.setRetainSizeWhenHidden(m_awaitingLiveVideo);
        livePart->setSizePolicy(policy);
    }
    // The Live button stands taller than the turning buttons (its style sheet's padding); the
    // row keeps its height whether it shows, so its coming moves nothing below or around it.
    m_controls->setMinimumHeight(m_liveButton->sizeHint().height());
    m_caption->setVisible(live && !m_showLiveMotion);
    // "Show photo" and "Play Live" differ in width, so the title must be current before the line
    // holding the button is measured.
    refreshLiveButton();
    const bool animationControls = showsAnimationControls();
    m_modePicker->setVisible(animationControls);
    m_playButton->setVisible(animationControls);
    m_frameLabel->setVisible(animationControls);
    m_frameLabel->setText(m_model->frameLabel());
    // A row too narrow for both halves puts the playback controls under the turning buttons
    // rather than cutting their titles.
    const int oneLine = m_editLine->sizeHint().width() + kSpacing + m_playbackLine->sizeHint().width();
    // In a row of 460, hints of 200 and 240 need 450 with the spacing and stay on one line, while
    // 250 and 240 need 500 and are stacked. Without playback controls the second line is empty, so
    // the direction stays horizontal.
    m_controlsLines->setDirection(!animationControls || rowWidth >= oneLine ? QBoxLayout::LeftToRight
                                                                             : QBoxLayout::TopToBottom);
}

void FittedImagePreview::refreshLiveButton()
{
    m_liveButton->setText(m_showLiveMotion ? tr("Show photo") : tr("Play Live"));
    // The pixmap is drawn for the screen's pixel ratio at this moment; a later refresh draws it
    // again.
    m_liveButton->setIcon(QIcon(ui::symbolPixmap(m_showLiveMotion ? QStringLiteral("photo") : QStringLiteral("livephoto"),
                                                 14, Qt::white, devicePixelRatioF())));
    ui::setAccessibilityLabel(m_liveButton, m_liveButton->text());
}

void FittedImagePreview::refreshModeButtons()
{
    // Checking a button from code does not send `idClicked`, so this cannot loop back into
    // `setPlaybackMode()`. The exclusive group unchecks the other segments.
    if (QAbstractButton *button = m_modeButtons->button(int(m_model->playbackMode())))
        button->setChecked(true);
}

// Icon and tooltip name what a click will do, not the current state. The button has no text, so
// the tooltip also serves as its accessibility label.
void FittedImagePreview::refreshPlayButton()
{
    const bool playing = m_model->isPlaying();
    m_playButton->setIcon(ui::symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
    m_playButton->setToolTip(playing ? tr("Pause") : tr("Play"));
    ui::setAccessibilityLabel(m_playButton, m_playButton->toolTip());
}

} // namespace vellomar::previews
