#include "duplicates/CompareKeyCatcher.h"

#include <QKeyEvent>

namespace vellomar::duplicates {

std::optional<CompareKey> compareKeyFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return std::nullopt;
    const bool alt = modifiers & Qt::AltModifier;
    if (key == Qt::Key_Left)
        return alt ? CompareKey::previousGroup : CompareKey::previousPair;
    if (key == Qt::Key_Right)
        return alt ? CompareKey::nextGroup : CompareKey::nextPair;
    // Alt can change the text a key types, so letters are read from the key code, which
    // ignores every modifier; Shift+1 types "!" and its key code is Key_Exclam, so it passes.
    switch (key) {
    case Qt::Key_1:
        return CompareKey::keepA;
    case Qt::Key_2:
        return CompareKey::keepB;
    case Qt::Key_S:
    case Qt::Key_Space:
        return CompareKey::skip;
    case Qt::Key_Z:
        return CompareKey::toggleZoom;
    case Qt::Key_Q:
        return CompareKey::quarantineRest;
    default:
        break;
    }
    return std::nullopt;
}

CompareKeyCatcher::CompareKeyCatcher(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("compareKeyCatcher"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CompareKeyCatcher::takeFocus()
{
    if (!window() || !window()->isVisible() || hasFocus())
        return;
    setFocus(Qt::OtherFocusReason);
}

bool CompareKeyCatcher::event(QEvent *event)
{
    // Space and the arrows are also focus and shortcut keys: claim the ones we use before the
    // shortcut system sees them, so they reach keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (compareKeyFor(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CompareKeyCatcher::keyPressEvent(QKeyEvent *event)
{
    const auto command = compareKeyFor(event->key(), event->modifiers());
    if (!command) {
        event->ignore(); // up the parent chain
        return;
    }
    event->accept();
    if (m_onKey)
        m_onKey(*command);
}

} // namespace vellomar::duplicates
