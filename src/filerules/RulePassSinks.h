#pragma once

#include "filerules/FileRuleModel.h"
#include "platform/StopTest.h"

#include <QList>
#include <QSet>
#include <QString>

// Where a rules pass hands what its rules do not do by themselves: the application fills these
// in (the Quarantine store, the Review groups); a test fills them with fakes. Both are called on
// the rules' worker, in plan order, and may block it.
namespace vellomar::filerules {

class QuarantineSink {
public:
    virtual ~QuarantineSink() = default;
    // What quarantine() did: the paths of the items that really moved, and how many files it
    // left where they are because they were still being written.
    struct Taken {
        QSet<QString> moved;
        int stillBeingWritten = 0;
    };
    // Moves the items' files into the Quarantine, each with its own record and outcome (one
    // refused or failed file never undoes another's move). A failure is the sink's to
    // report; a file still being written is left where it is for a later pass, and counted for
    // the pass's notice. `stop` (quitting) is asked before each item and between the chunks of
    // a copy to another drive: once it says stop, the copy under way is dropped, its file whole
    // where it was, and no other item starts.
    [[nodiscard]] virtual Taken quarantine(const QList<FileRulePlanItem> &items, const platform::StopTest &stop) = 0;
    // The folder the files go into, for the pass to tell whether moving there copies (another
    // mount); empty when unknown.
    [[nodiscard]] virtual QString destinationFolder() const { return {}; }
};

class ReviewSink {
public:
    virtual ~ReviewSink() = default;
    // Shows the item's file with the file it was matched against as a Review group; false, and
    // nothing shown, when that adds no group (no match file, or the file is in Review already).
    [[nodiscard]] virtual bool sendToReview(const FileRulePlanItem &item) = 0;
};

} // namespace vellomar::filerules
