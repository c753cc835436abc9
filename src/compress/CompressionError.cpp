/*
 * Turns a failure into the text its row shows: failureMessage finds which alternative the variant
 * holds, then either lets the engine's error word itself or passes on the platform's own message.
 */
#include "compress/CompressionError.h"

namespace vellomar::compress {

QString CompressionError::description() const
{
    switch (kind) {
    case Kind::unreadable:
        return QStringLiteral("%1 couldn’t be read, so it was left alone.").arg(name);
    case Kind::notSmaller:
        return QStringLiteral("%1 is already as small as Vellomar can make it.").arg(name);
    case Kind::writeFailed:
        return QStringLiteral("Vellomar couldn’t write a smaller version of %1.").arg(name);
    case Kind::exportFailed:
        return name;
    case Kind::unsupported:
        return QStringLiteral("%1 isn’t a kind of file Vellomar can compress.").arg(name);
    case Kind::folderAccess:
        return QStringLiteral("Vellomar can’t write into the folder holding %1. Add that folder itself — drag the "
                              "folder in, or pick it with Choose Files… — so the smaller version has somewhere to go.")
            .arg(name);
    // Name and preset go in through one arg call, so a file called "a%2.jpg" keeps its "%2"; with
    // chained calls the preset would replace that too. Both "%2" markers in the text take the
    // preset.
    case Kind::alreadyThatSmall:
        return QStringLiteral("%1 is already %2 or smaller, so re-encoding it at %2 would make it bigger. Choose a "
                              "smaller size to shrink it.")
            .arg(name, preset);
    }
    return {};
}

QString failureMessage(const FileFailure &failure)
{
    if (const auto *error = std::get_if<CompressionError>(&failure))
        return error->description();
    if (const auto *error = std::get_if<platform::Error>(&failure))
        return error->message;
    // A Cancelled failure ends here and gives an empty text.
    return {};
}

} // namespace vellomar::compress
