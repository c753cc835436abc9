// Measures the Compress engine against the command-line tools that do the same encodes.
//
//   vellomar_bench_compress --generate DIR   writes 40 photo-like 12-megapixel JPEGs with Exif
//                                             and a 10 s 2160p clip with sound at 45 Mbit/s,
//                                             then measures
//   vellomar_bench_compress DIR              measures with what DIR holds
//
// Four cases, each under the originals policy "keep": JPEG at 0.65, HEIC at 0.65, the video
// at 1080p and at 720p. Each is run by the engine and by its peer (djpeg | cjpeg, heif-enc,
// ffmpeg; installed by bench/install-compress-peers.sh). Printed per run: seconds,
// throughput of input, CPU time over wall time, bytes in and out. The last line is the
// largest of the four time ratios engine / peer.
#include "CompressBenchFixtures.h"

#include "compress/CompressionController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

using namespace vellomar::compress;

namespace {

constexpr int kPhotoCount = 40;

// Sums over all inputs of one case. anyLarger compares each output with its own input, so one
// grown file shows even when the totals shrank.
struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    int64_t bytesIn = 0;
    int64_t bytesOut = 0;
    int outputs = 0;
    bool anyLarger = false;
};

// User plus system time. RUSAGE_SELF covers all threads of this process, RUSAGE_CHILDREN only
// children that have ended and been waited for. For example, 1 s and 250,000 µs of user time with
// 500,000 µs of system time give 1.75.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Gives 0 for a missing file, so an input whose peer failed adds nothing to the bytes out.
int64_t sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Bare names without hidden files, as a set so that two listings can be subtracted.
QSet<QString> filesIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files);
    return QSet<QString>(names.cbegin(), names.cend());
}

// Runs the engine over `inputs` and removes what it wrote afterwards.
Figures runEngine(const QStringList &inputs, const CompressionSettings &settings)
{
    // The list must not be empty, and its files must share one folder, since only the first one's
    // folder is listed and cleaned.
    const QString folder = QFileInfo(inputs.first()).absolutePath();
    const QSet<QString> before = filesIn(folder);
    CompressionController controller(settings);
    controller.add(inputs);
    QEventLoop loop;
    QObject::connect(&controller, &CompressionController::runFinished, &loop, &QEventLoop::quit);
    // The controller is built and filled before the clocks start, so the figures cover the run
    // alone.
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    controller.run();
    loop.exec();
    Figures figures;
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    for (const CompressionOutcome &row : controller.outcomes()) {
        // Each row counts towards the input, finished or not; only finished rows with a known new
        // size count as output.
        figures.bytesIn += row.candidate.byteSize;
        if (row.status.kind == CompressionStatus::Kind::finished && row.newByteSize) {
            figures.bytesOut += *row.newByteSize;
            ++figures.outputs;
            figures.anyLarger = figures.anyLarger || *row.newByteSize > row.candidate.byteSize;
        } else {
            std::printf("  %s: %s\n", qPrintable(row.candidate.fileName()), qPrintable(row.statusText()));
        }
    }
    // Removes just the names that appeared during the run. This relies on the "keep" policy: the
    // inputs were listed before, so they stay for the next case.
    for (const QString &name : filesIn(folder) - before)
        QFile::remove(folder + QLatin1Char('/') + name);
    return figures;
}

// One peer command per input; `run(input, output)` runs it and waits.
Figures runPeer(const QStringList &inputs, const QString &outputFolder, const QString &extension,
                const std::function<bool(const QString &, const QString &)> &run)
{
    QDir().mkpath(outputFolder);
    Figures figures;
    // The children's usage adds up over the whole life of this process, so only the difference
    // belongs to this peer.
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QStringList outputs;
    for (const QString &input : inputs) {
        // photo-01.jpg with ".heic" becomes photo-01.heic. Inputs with the same base name would
        // share one output.
        const QString output = outputFolder + QLatin1Char('/') + QFileInfo(input).completeBaseName() + extension;
        if (!run(input, output))
            std::printf("  peer failed on %s\n", qPrintable(input));
        // Appended after a failure too, because the loop below pairs inputs and outputs by index.
        outputs.append(output);
    }
    // The clock stops before sizes are read and files deleted, so this bookkeeping is not charged
    // to the peer.
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    for (int i = 0; i < inputs.size(); ++i) {
        figures.bytesIn += sizeOf(inputs.at(i));
        figures.bytesOut += sizeOf(outputs.at(i));
        figures.outputs += QFile::exists(outputs.at(i)) ? 1 : 0;
        figures.anyLarger = figures.anyLarger || sizeOf(outputs.at(i)) > sizeOf(inputs.at(i));
        QFile::remove(outputs.at(i));
    }
    return figures;
}

bool runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Keeps the tool's own messages out of the printed figures.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Waits without a limit. A program that cannot be started makes waitForFinished return false,
    // so a tool that is not installed is reported as a failed peer; a crash is caught by the exit
    // status.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool djpegCjpeg(const QString &input, const QString &output)
{
    QProcess decode;
    QProcess encode;
    // The pipe has to be set before either process starts. Decoded pixels then flow straight from
    // one to the other without a file between, and both run at once.
    decode.setStandardOutputProcess(&encode);
    encode.setStandardOutputFile(output);
    decode.start(QStringLiteral("djpeg"), {input});
    encode.start(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("65")});
    return decode.waitForFinished(-1) && encode.waitForFinished(-1) && decode.exitCode() == 0 && encode.exitCode() == 0;
}

std::function<bool(const QString &, const QString &)> ffmpegAt(const QString &scale)
{
    // The scale is captured by value because the returned function outlives the argument.
    return [scale](const QString &input, const QString &output) {
        return runProcess(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-vf"),
                           QStringLiteral("scale=") + scale, QStringLiteral("-c:v"), QStringLiteral("libx265"),
                           QStringLiteral("-tag:v"), QStringLiteral("hvc1"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                           QStringLiteral("-movflags"), QStringLiteral("+faststart+use_metadata_tags"), output});
    };
}

void printRow(const char *caseName, const char *tool, const Figures &figures)
{
    // The lower bound on the divisor avoids a division by zero. 200,000,000 bytes in 4 s print as
    // 50.0 MB/s, and 12 CPU seconds in the same time as 3.00, about three cores kept busy.
    std::printf("%-10s %-12s %8.2f s %8.1f MB/s %6.2f cpu/wall %12lld in %12lld out (%d files)\n", caseName, tool,
                figures.seconds, figures.bytesIn / 1e6 / std::max(figures.seconds, 1e-9),
                figures.cpuSeconds / std::max(figures.seconds, 1e-9), static_cast<long long>(figures.bytesIn),
                static_cast<long long>(figures.bytesOut), figures.outputs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as each run ends
    QStringList arguments = app.arguments().mid(1);
    // Taken out of the list wherever it stands, so exactly one argument, the folder, must remain.
    const bool generate = arguments.removeAll(QStringLiteral("--generate")) > 0;
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: vellomar_bench_compress [--generate] DIR\n");
        return 2;
    }
    const QString root = QDir(arguments.first()).absolutePath();
    const QString photoFolder = root + QStringLiteral("/photos");
    const QString videoFolder = root + QStringLiteral("/video");
    const QString clip = videoFolder + QStringLiteral("/clip-2160p.mov");
    QDir().mkpath(photoFolder);
    QDir().mkpath(videoFolder);
    if (generate) {
        std::printf("writing %d photos and the clip into %s\n", kPhotoCount, qPrintable(root));
        vellomar::bench::writeBenchPhotos(photoFolder, kPhotoCount);
        // An existing clip is kept, so generating again only fills gaps.
        if (!QFile::exists(clip) && !vellomar::bench::writeBenchClip(clip))
            return 1;
    }
    QStringList photos;
    // The pattern leaves other files in the folder out of the measurement.
    for (const QString &name : QDir(photoFolder).entryList({QStringLiteral("photo-*.jpg")}, QDir::Files, QDir::Name))
        photos.append(photoFolder + QLatin1Char('/') + name);
    if (photos.isEmpty() || !QFile::exists(clip)) {
        std::fprintf(stderr, "no inputs in %s: run with --generate first\n", qPrintable(root));
        return 1;
    }
    // Apart from the input folders, so peer files never enter the listings runEngine compares.
    const QString peerFolder = root + QStringLiteral("/peer-output");

    CompressionSettings settings;
    settings.originalPolicy = CompressionOriginalPolicy::keep;
    settings.photoQuality = 0.65;

    // One row pair of the report. The goal is the largest engine to peer time ratio that still
    // passes; sizesMatter adds the output size comparison.
    struct Case {
        const char *name;
        const char *peer;
        double goal;
        bool sizesMatter;
        Figures engine;
        Figures tool;
    };
    QList<Case> cases;

    settings.photoFormat = PhotoOutputFormat::jpeg;
    // Values in a braced list are evaluated from left to right, so the engine has finished before
    // the peer starts and the two never compete for cores.
    cases.append({"JPEG 0.65", "djpeg|cjpeg", 1.5, false, runEngine(photos, settings),
                  runPeer(photos, peerFolder, QStringLiteral(".jpg"), djpegCjpeg)});
    settings.photoFormat = PhotoOutputFormat::heic;
    cases.append({"HEIC 0.65", "heif-enc", 1.15, false, runEngine(photos, settings),
                  runPeer(photos, peerFolder, QStringLiteral(".heic"), [](const QString &in, const QString &out) {
                      return runProcess(QStringLiteral("heif-enc"),
                                        {QStringLiteral("-q"), QStringLiteral("65"), QStringLiteral("-o"), out, in});
                  })});
    settings.videoPreset = VideoCompressionPreset::p1080;
    cases.append({"p1080", "ffmpeg", 1.1, true, runEngine({clip}, settings),
                  runPeer({clip}, peerFolder, QStringLiteral(".mov"), ffmpegAt(QStringLiteral("1920:1080")))});
    settings.videoPreset = VideoCompressionPreset::p720;
    cases.append({"p720", "ffmpeg", 1.1, true, runEngine({clip}, settings),
                  runPeer({clip}, peerFolder, QStringLiteral(".mov"), ffmpegAt(QStringLiteral("1280:720")))});
    QDir(peerFolder).removeRecursively();

    double largest = 0;
    bool noneLarger = true;
    for (const Case &test : std::as_const(cases)) {
        printRow(test.name, "vellomar", test.engine);
        printRow(test.name, test.peer, test.tool);
        // An engine time of 6 s against 5 s gives 1.2, which meets a goal of 1.5 but not one of
        // 1.15.
        const double ratio = test.engine.seconds / std::max(test.tool.seconds, 1e-9);
        largest = std::max(largest, ratio);
        std::printf("%-10s time ratio %.3f (goal %.2f: %s)", test.name, ratio, test.goal,
                    ratio <= test.goal ? "met" : "not met");
        // Skipped when the peer wrote nothing, which would divide by zero. 9.6 MB against 10 MB
        // gives 0.96, within the 5% allowed either way.
        if (test.sizesMatter && test.tool.bytesOut > 0) {
            const double sizeRatio = double(test.engine.bytesOut) / double(test.tool.bytesOut);
            std::printf(", size ratio %.3f (goal within 5%%: %s)", sizeRatio,
                        std::abs(sizeRatio - 1) <= 0.05 ? "met" : "not met");
        }
        std::printf("\n");
        noneLarger = noneLarger && !test.engine.anyLarger;
    }
    std::printf("no output larger than its input: %s\n", noneLarger ? "met" : "not met");
    std::printf("largest time ratio to the peer tool: %.3f\n", largest);
    // Missed goals are only printed. A non-zero code means wrong usage, a clip that could not be
    // written or missing inputs.
    return 0;
}
