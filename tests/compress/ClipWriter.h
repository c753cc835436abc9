#pragma once

#include <QString>

namespace vellomar::compress::testing {

// A short clip in the container the file name asks for (Matroska for ".mkv", WebM for
// ".webm"), made with the FFmpeg libraries: a video track of `videoSeconds` and, unless
// `audioSeconds` is 0, an audio track of that length. Matroska gets MPEG-4 video and PCM
// audio; WebM VP8 and Vorbis. Neither container records a length per track.
struct ClipSpec {
    int width = 1280;
    int height = 720;
    int framesPerSecond = 10;
    double videoSeconds = 3;
    double audioSeconds = 0;
    int sampleRate = 48000;
};

// Empty on success, else why the clip could not be made (an encoder missing, among others).
[[nodiscard]] QString writeClip(const QString &path, const ClipSpec &spec);

} // namespace vellomar::compress::testing
