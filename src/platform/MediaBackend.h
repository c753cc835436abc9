#pragma once

namespace vellomar::platform {

// Plays media through Qt's FFmpeg backend unless QT_MEDIA_BACKEND already names one. The
// GStreamer backend's decoder keeps a frame for each of its threads and a pool ahead of them:
// one paused full-HD clip in the inline player held about 120 MiB there, against a few MiB
// through FFmpeg, which the application already uses to read frames. Call before the first
// player, sink or video widget is made.
void preferFfmpegMediaBackend();

} // namespace vellomar::platform
