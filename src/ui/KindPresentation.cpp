/*
 * Names a media kind and picks its symbol; the title comes from core, the symbol from the switch
 * here.
 */
#include "ui/KindPresentation.h"

namespace vellomar::ui {

QString kindTitle(core::MediaKind kind)
{
    return core::pluralTitle(kind);
}

QString kindSymbol(core::MediaKind kind)
{
    // Without a default label, compilers that warn about unhandled enumerators can point at a
    // newly added kind; the return after the switch covers values outside the enum.
    switch (kind) {
    case core::MediaKind::photo: return QStringLiteral("photo");
    case core::MediaKind::video: return QStringLiteral("film");
    case core::MediaKind::audio: return QStringLiteral("music.note");
    case core::MediaKind::document: return QStringLiteral("doc.text");
    case core::MediaKind::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case core::MediaKind::other: return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

} // namespace vellomar::ui
