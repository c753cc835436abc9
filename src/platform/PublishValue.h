#pragma once

// The published-property setter of the state objects: assigns `value` to `member` and emits
// `signal()` and `changed()` only when the value is different. For use inside a QObject's
// member function that returns void.
#define VELLOMAR_PUBLISH(member, value, signal) \
    do {                                        \
        if (member == value)                    \
            return;                             \
        member = value;                         \
        Q_EMIT signal();                        \
        Q_EMIT changed();                       \
    } while (false)
