/*
 * Puts the context before the system's text for an errno, as in "Could not open: Permission
 * denied", and sorts out the access errors.
 */
#include "platform/Error.h"

#include <cerrno>
#include <cstring>

namespace vellomar::platform {

Error Error::fromErrno(int errnoValue, const QString &context)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errnoValue));
    return Error{errnoValue, context.isEmpty() ? reason : context + QStringLiteral(": ") + reason};
}

bool Error::isPermissionError() const
{
    return code == EACCES || code == EPERM || code == EROFS;
}

} // namespace vellomar::platform
