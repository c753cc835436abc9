/*
 * Gives GoogleTest readable text for items and progress values when a comparison fails. The
 * functions sit in the models' own namespace because GoogleTest finds PrintTo through
 * argument-dependent lookup, and would otherwise fall back to its default output.
 */
#include "UtilityTestTree.h"

namespace vellomar::utilities {

void PrintTo(const UtilityItem &item, std::ostream *os)
{
    *os << "{" << item.path.toStdString() << ", " << item.byteSize << " bytes, "
        << (item.isSelected ? "selected" : "not selected") << ", \"" << item.detail.toStdString() << "\", risk "
        << riskRank(item.junkRisk) << "}";
}

void PrintTo(const UtilityProgress &progress, std::ostream *os)
{
    *os << "{" << rawValue(progress.phase).toStdString() << ", " << progress.fraction << ", " << progress.bytesFound
        << ", " << progress.bytesFreed << ", \"" << progress.currentPath.toStdString() << "\", \""
        << progress.message.toStdString() << "\"}";
}

} // namespace vellomar::utilities
