#pragma once

#include "core/QuarantineRecord.h"

#include <QWidget>

#include <array>

class QPushButton;
class QToolButton;

namespace vellomar::quarantine {

class QuarantineRecordActions;

// The actions of one record in the first of three forms that fits its width, so titles are
// never squeezed or wrapped: the wide row ("Keep this instead" when allowed, "Open",
// "Restore", "Delete"), the compact row ("Keep this instead" or "Restore", then the
// "More actions" menu), or the menu alone. Main thread; `actions` must outlive the strip.
class RecordActionStrip final : public QWidget {
    Q_OBJECT
public:
    enum class Form { wide, compact, menuOnly };

    RecordActionStrip(const QuarantineRecordActions &actions, const core::QuarantineRecord &record,
                      QWidget *parent = nullptr);

    [[nodiscard]] Form form() const { return m_form; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The compact form on its own ("quarantineCompactActions"): "Keep this instead" or
    // "Restore", then the "More actions" menu.
    [[nodiscard]] static QWidget *makeCompactRow(const QuarantineRecordActions &actions,
                                                 const core::QuarantineRecord &record, QWidget *parent);
    // "Remove" ("quarantineRemoveRowButton"), which forgets the row of a file that is gone.
    [[nodiscard]] static QPushButton *makeRemoveButton(const QuarantineRecordActions &actions,
                                                       const core::QuarantineRecord &record, QWidget *parent);
    // The "More actions" button ("quarantineRowMenu") with the record's menu.
    [[nodiscard]] static QToolButton *makeRecordMenuButton(const QuarantineRecordActions &actions,
                                                           const core::QuarantineRecord &record, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void chooseForm();

    std::array<QWidget *, 3> m_forms{};
    Form m_form = Form::wide;
};

} // namespace vellomar::quarantine
