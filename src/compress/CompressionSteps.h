#pragma once

#include "compress/CompressionError.h"
#include "compress/CompressionModel.h"
#include "compress/CompressionSettings.h"
#include "platform/FileIdentity.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace vellomar::compress {

// A candidate's new file, written into its scratch folder and not yet proven.
struct EncodedFile {
    QString newPath;
    // The original as the encoder opened it: only this file may later be disposed of.
    platform::FileIdentity seen;
    // A video's length by its packets as the export read them, for the proof.
    std::optional<double> originalVideoSeconds;
};

// A new file proven whole and accepted, with the original's size now: ready for placement.
struct ProvenFile {
    QString newPath;
    int64_t originalSize = 0;
    int64_t newSize = 0;
    platform::FileIdentity seen;
};

// Writes the candidate's smaller version into `folder` (made if missing). `cancel` ends a video
// export between packets; `reportFraction` receives the file's progress on the calling thread.
// Synchronous: runs on the engine's encoding worker.
[[nodiscard]] std::variant<EncodedFile, FileFailure>
encodeCandidate(const CompressionCandidate &candidate, const CompressionSettings &settings, const QString &folder,
                const std::atomic<bool> &cancel, const std::function<void(double)> &reportFraction);

// Proves the new file whole, refuses it when it saves nothing (as the settings say), and gives
// it the original's dates. A refused new file is removed. Synchronous: runs on the proof worker,
// so a photo's proof overlaps the next photo's encode.
[[nodiscard]] std::variant<ProvenFile, FileFailure>
proveEncoded(const CompressionCandidate &candidate, const CompressionSettings &settings, const EncodedFile &encoded);

} // namespace vellomar::compress
