#pragma once

#include <QString>

#include <functional>

namespace vellomar::platform {

// File-system operations that tests can make fail. CI runs as root, so file modes cannot
// produce permission or I/O errors; every file effect in the platform layer asks here first.
enum class FileOperation {
    Open,
    Read,
    Write,
    Sync,
    Rename,
    Remove,
    Copy,
    MakeDirectory,
    SetAttributes,
    Lease,
};

// Returns the errno an operation on `path` must fail with, or 0 to let it run.
using FaultHandler = std::function<int(FileOperation operation, const QString &path)>;

[[nodiscard]] int injectedFailure(FileOperation operation, const QString &path);

// Installs a handler for the rest of the process (or until cleared). Thread-safe.
void setFaultHandler(FaultHandler handler);
void clearFaultHandler();

// Installs a handler for a scope, for tests.
class ScopedFaultHandler {
public:
    explicit ScopedFaultHandler(FaultHandler handler) { setFaultHandler(std::move(handler)); }
    ~ScopedFaultHandler() { clearFaultHandler(); }
    ScopedFaultHandler(const ScopedFaultHandler &) = delete;
    ScopedFaultHandler &operator=(const ScopedFaultHandler &) = delete;
};

} // namespace vellomar::platform
