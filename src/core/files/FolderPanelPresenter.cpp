/*
 * Keeps one process-wide presenter pointer, atomic so that installing and asking for it on
 * different threads is no data race.
 */
#include "core/files/FolderPanelPresenter.h"

#include <atomic>

namespace vellomar::core {
namespace {
std::atomic<FolderPanelPresenter *> s_presenter{nullptr};
} // namespace

void setFolderPanelPresenter(FolderPanelPresenter *presenter)
{
    s_presenter.store(presenter);
}

FolderPanelPresenter *folderPanelPresenter()
{
    return s_presenter.load();
}

} // namespace vellomar::core
