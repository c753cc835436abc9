/*
 * Lays out the photo and video choices and ties each control to one field of the engine's
 * settings. A change by the user goes through edit(), which hands the engine a complete set of
 * settings. The engine's settingsChanged signal leads back to refresh(), which sets the controls
 * and their descriptions from what the engine holds. Signals of the slider and the check boxes are
 * blocked during that return trip, so showing a value does not start another edit. The photo
 * treatment also decides which parts of the card are visible.
 */
#include "compress/screens/CompressSettingsCard.h"

#include "compress/CompressionController.h"
#include "compress/screens/CompressTexts.h"
#include "compress/screens/SecondaryText.h"
#include "compress/screens/SegmentedPicker.h"
#include "ui/Divider.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vellomar::compress::screens {
namespace {

// The slider counts in steps of 0.05 from 0.30 to 0.95.
constexpr int kQualityStepMin = 6;
constexpr int kQualityStepMax = 19;

QLabel *makeHeadline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::textStyleFont(ui::TextStyle::headline));
    return label;
}

// The fixed width makes the controls beside "Quality" and "Save as" start at the same x position,
// though they sit in separate rows.
QLabel *makeColumnLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedWidth(70);
    return label;
}

// A switch whose label is a title with a caption under it, lined up past the indicator.
// Both go straight into the column (a wrapped caption inside a nested widget would not get
// its second line).
QList<QWidget *> addSwitch(QCheckBox *box, const QString &caption, QWidget *parent, QVBoxLayout *column)
{
    // The constructor creates its check boxes without a parent; they get one here.
    box->setParent(parent);
    auto *text = makeSecondaryText(caption, ui::TextStyle::caption, parent);
    // The indicator's width depends on the style, so it is asked for: an indicator of 16 pixels
    // gives an indent of 22, which puts the caption under the title rather than under the box.
    text->setIndent(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
    column->addWidget(box);
    column->addWidget(text);
    // Both widgets are returned because they have no common container: a caller that hides the
    // switch has to hide its caption too.
    return {box, text};
}

// A wheel turned while the page scrolls past the slider scrolls the page; the slider takes
// the wheel only once it has focus, so the quality never changes under a passing pointer.
class QualitySlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // Ignoring the event lets Qt offer it to the parent widget, which is how the scrolling page
    // gets it. Accepting it without acting would stop the page under the pointer.
    void wheelEvent(QWheelEvent *event) override
    {
        if (hasFocus())
            QSlider::wheelEvent(event);
        else
            event->ignore();
    }
};

} // namespace

CompressSettingsCard::CompressSettingsCard(CompressionController &engine, QWidget *parent)
    : ui::RoundedPanel(16, parent),
      m_engine(engine),
      m_treatment(new SegmentedPicker(QStringLiteral("Photos"), {QStringLiteral("Compress"), QStringLiteral("Just the photo")},
                                      QStringLiteral("compressTreatmentPicker"), this)),
      m_treatmentDescription(makeSecondaryText({}, ui::TextStyle::caption, this)),
      m_quality(new QualitySlider(Qt::Horizontal, this)),
      m_qualityPercent(new QLabel(this)),
      m_qualityDescription(makeSecondaryText({}, ui::TextStyle::caption, this)),
      m_format(new SegmentedPicker(QStringLiteral("Save as"),
                                   {QStringLiteral("Same format"), QStringLiteral("HEIC"), QStringLiteral("JPEG")},
                                   QStringLiteral("compressFormatPicker"), this)),
      m_formatDescription(makeSecondaryText({}, ui::TextStyle::caption, this)),
      m_livePhoto(new QCheckBox(QStringLiteral("Treat a Live Photo's video the same way"))),
      m_stripMetadata(new QCheckBox(QStringLiteral("Also remove location and camera details"))),
      m_preset(new SegmentedPicker(QStringLiteral("Resolution"),
                                   {QStringLiteral("1080p"), QStringLiteral("720p"), QStringLiteral("480p")},
                                   QStringLiteral("compressVideoPreset"), this)),
      m_presetDescription(makeSecondaryText({}, ui::TextStyle::caption, this))
{
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(16, 16, 16, 16);
    card->setSpacing(18);

    // Each section is a widget of its own: its wrapped texts then get the height their width needs.
    auto *photosSection = new QWidget(this);
    auto *photos = new QVBoxLayout(photosSection);
    photos->setContentsMargins(0, 0, 0, 0);
    photos->setSpacing(10);
    photos->addWidget(makeHeadline(QStringLiteral("Photos"), this));
    photos->addWidget(m_treatment);
    photos->addWidget(m_treatmentDescription);

    // A widget rather than a bare layout, because refresh() hides the whole row when just the
    // photo is kept, and a layout has no visibility of its own.
    auto *qualityRow = new QWidget(this);
    auto *quality = new QHBoxLayout(qualityRow);
    quality->setContentsMargins(0, 0, 0, 0);
    quality->setSpacing(12);
    quality->addWidget(makeColumnLabel(QStringLiteral("Quality"), qualityRow));
    m_quality->setObjectName(QStringLiteral("compressQualitySlider"));
    m_quality->setAccessibleName(QStringLiteral("Quality"));
    m_quality->setRange(kQualityStepMin, kQualityStepMax);
    // StrongFocus accepts focus by Tab and by click but not by wheel. QualitySlider::wheelEvent()
    // depends on this: with WheelFocus, turning the wheel over the slider would give it the focus
    // and then change the quality.
    m_quality->setFocusPolicy(Qt::StrongFocus);
    m_quality->setSingleStep(1);
    // A page step equals a single step, so Page Up and Page Down also move the quality by 0.05.
    m_quality->setPageStep(1);
    m_quality->setMaximumWidth(320);
    quality->addWidget(m_quality, 1);
    m_qualityPercent->setFixedWidth(44);
    // Fixed-width digits, so the number does not jitter while the slider moves.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with a size of its own; the label's size is kept so the number
    // matches the text around it.
    digits.setPointSizeF(m_qualityPercent->font().pointSizeF());
    m_qualityPercent->setFont(digits);
    quality->addWidget(m_qualityPercent);
    quality->addStretch();
    photos->addWidget(qualityRow);
    photos->addWidget(m_qualityDescription);
    auto *stillDetail = makeSecondaryText(
        QStringLiteral("The picture itself is kept at full quality. What goes with it: the Live Photo motion clip "
                       "<b>and the audio recorded with it</b>, depth maps, HDR gain maps, extra thumbnails, and any "
                       "video hidden inside the file. Send the result and you are sending a photograph, nothing "
                       "else."),
        ui::TextStyle::caption, this);
    // The text holds bold markup, which has to be rendered rather than shown as written.
    stillDetail->setTextFormat(Qt::RichText);
    photos->addWidget(stillDetail);
    // These two lists drive refresh(): it shows one and hides the other by treatment. A widget put
    // in neither, such as the format row's, stays visible under both. Sections added to the card
    // for one treatment have to be entered here or in the additions below.
    m_compressOnly = {qualityRow, m_qualityDescription};
    m_stillOnly = {stillDetail};

    // A plain layout is enough here, since this row is never hidden as a unit.
    auto *formatRow = new QHBoxLayout;
    formatRow->setSpacing(12);
    formatRow->addWidget(makeColumnLabel(QStringLiteral("Save as"), this));
    formatRow->addWidget(m_format);
    formatRow->addStretch();
    photos->addLayout(formatRow);
    photos->addWidget(m_formatDescription);

    auto *extras = makeSecondaryText(QStringLiteral("Depth maps, HDR gain maps and extra thumbnails inside a HEIC are not copied "
                                           "into the smaller file — on a recent iPhone photo that is often most of its "
                                           "size."),
                            ui::TextStyle::caption, this);
    m_livePhoto->setObjectName(QStringLiteral("compressLivePhotoToggle"));
    auto *claimed = makeSecondaryText(QStringLiteral("A motion clip is only claimed when the photo and the video agree on "
                                            "Apple's Live Photo identifier, or when the name says so outright "
                                            "(photo.heic.qt). An unrelated video that happens to share a name is left "
                                            "alone."),
                             ui::TextStyle::caption, this, 0.6);
    photos->addWidget(extras);
    m_compressOnly += extras;
    // Appends the check box and its caption, so both disappear together under "Just the photo".
    m_compressOnly += addSwitch(m_livePhoto,
                                QStringLiteral("The motion clip beside a Live Photo is a separate file. Without this "
                                               "it stays at full size and nothing is really saved."),
                                this, photos);
    photos->addWidget(claimed);
    m_stillOnly += {claimed};

    m_stripMetadata->setObjectName(QStringLiteral("compressStripMetadataToggle"));
    // The returned widgets are not kept: this switch applies to both treatments and stays visible.
    addSwitch(m_stripMetadata,
              QStringLiteral("Drops GPS coordinates, camera and lens serial numbers, and maker notes from the new "
                             "file. The date the photo was taken and which way up it goes are kept."),
              this, photos);
    card->addWidget(photosSection);
    card->addWidget(ui::makeDivider(this));

    auto *videoSection = new QWidget(this);
    auto *video = new QVBoxLayout(videoSection);
    video->setContentsMargins(0, 0, 0, 0);
    video->setSpacing(10);
    video->addWidget(makeHeadline(QStringLiteral("Video"), this));
    video->addWidget(m_preset);
    video->addWidget(m_presetDescription);
    video->addWidget(makeSecondaryText(QStringLiteral("Vellomar re-encodes with HEVC where the file allows it, which is roughly "
                                             "half the size of H.264 at the same quality."),
                              ui::TextStyle::caption, this));
    card->addWidget(videoSection);

    // The picker's index is cast straight to the enum, here and for the format and the video
    // preset. The button texts given in the constructor must therefore stay in the order of the
    // enum's values; reordering either side alone would store a different choice from the one
    // clicked.
    connect(m_treatment, &SegmentedPicker::chosen, this,
            [this](int index) { edit([index](auto &s) { s.photoTreatment = PhotoTreatment(index); }); });
    // Turns the whole step back into a quality: step 14 stores 0.70. valueChanged also fires when
    // code sets the value, which is why refresh() blocks it.
    connect(m_quality, &QSlider::valueChanged, this,
            [this](int step) { edit([step](auto &s) { s.photoQuality = step * 0.05; }); });
    connect(m_format, &SegmentedPicker::chosen, this,
            [this](int index) { edit([index](auto &s) { s.photoFormat = PhotoOutputFormat(index); }); });
    connect(m_livePhoto, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](auto &s) { s.includeLivePhotoVideo = on; }); });
    connect(m_stripMetadata, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](auto &s) { s.removeIdentifyingMetadata = on; }); });
    connect(m_preset, &SegmentedPicker::chosen, this,
            [this](int index) { edit([index](auto &s) { s.videoPreset = VideoCompressionPreset(index); }); });
    connect(&m_engine, &CompressionController::settingsChanged, this, &CompressSettingsCard::refresh);
    // The controls have no stored values until this call, and both treatments' parts would show
    // together.
    refresh();
}

template <typename Change>
void CompressSettingsCard::edit(Change change)
{
    // A copy, not a reference: the change is made on it and the engine gets the result through
    // setSettings(). Fields that the change does not touch keep their stored values, so switching
    // the format leaves a quality of 0.62 as it is, even though the slider cannot represent it.
    auto settings = m_engine.settings();
    change(settings);
    m_engine.setSettings(settings);
}

void CompressSettingsCard::refresh()
{
    const CompressionSettings &settings = m_engine.settings();
    const bool still = settings.photoTreatment == PhotoTreatment::stillOnly;
    m_treatment->setCurrentIndex(int(settings.photoTreatment));
    m_treatmentDescription->setText(treatmentDescription(settings.photoTreatment));
    for (QWidget *part : std::as_const(m_compressOnly))
        part->setVisible(!still);
    for (QWidget *part : std::as_const(m_stillOnly))
        part->setVisible(still);
    {
        // Showing a stored quality never writes it back (the slider cannot hold values off its steps).
        const QSignalBlocker blocker(m_quality);
        const double step = settings.photoQuality / 0.05;
        // Clamping comes before rounding, so a huge stored number never reaches the conversion to
        // int. A quality of 0.62 gives 12.4 and shows at step 12; 0.10 gives 2 and shows at 6; 1.0
        // gives 20 and shows at 19. NaN would pass through the clamp unchanged, so non-finite
        // values go to the lowest step instead.
        m_quality->setValue(std::isfinite(step) ? int(std::lround(std::clamp(step, double(kQualityStepMin), double(kQualityStepMax)))) : kQualityStepMin);
    }
    // Taken from the stored quality, not from the slider: a stored 0.62 reads 62% while the handle
    // rests at the step for 60%.
    const int percent = qualityPercent(settings.photoQuality);
    m_qualityPercent->setText(QString::number(percent) + QLatin1Char('%'));
    m_qualityDescription->setText(qualityDescription(percent));
    m_format->setCurrentIndex(int(settings.photoFormat));
    m_formatDescription->setText(formatDescription(settings.photoFormat));
    for (auto [box, on] : {std::pair{m_livePhoto, settings.includeLivePhotoVideo},
                           std::pair{m_stripMetadata, settings.removeIdentifyingMetadata}}) {
        // setChecked() emits toggled when the state changes, which would call edit() from the
        // middle of a refresh. The blocker lasts for one pass of the loop, so each box is released
        // right after it is set.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    m_preset->setCurrentIndex(int(settings.videoPreset));
    m_presetDescription->setText(presetDescription(settings.videoPreset));
}

} // namespace vellomar::compress::screens
