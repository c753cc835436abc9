// Measures the longest main-thread stall while each long flow runs at size.
//
//   vellomar_bench_stalls [--case NAME]... [--files N]
//       runs every case, or the named ones (rules, trash, compress, quarantine, restore, stability,
//       settings, utilities, review, panes, preference), each in a process of its own under the
//       offscreen platform, with HOME, the XDG folders and TMPDIR in a fresh temporary folder;
//       --files sets the size walk's file count (default 1,000,000)
//
// A 5 ms timer runs on the main thread while the flow does; the stall is the largest gap
// between its ticks less 5 ms. One line per case (the stall, the flow's wall time, what the
// events of the worst gap were, what the flow did), then the worst stall against the goal.
#include "BenchApp.h"
#include "StallsBenchCases.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vellomar::bench;
using namespace vellomar::bench::stalls;

namespace {

constexpr double kGoalMs = 50;
constexpr int64_t kDefaultWalkFiles = 1000000;
const char kStallPrefix[] = "stall-ms: ";

const Case *findCase(const QString &name)
{
    for (const Case &candidate : allCases())
        if (name == QLatin1String(candidate.name))
            return &candidate;
    return nullptr;
}

// One case, in this process: prints its line and the stall for the parent.
int runOne(int argc, char **argv, const Case &which, const QString &root, int64_t walkFiles)
{
    const QString home = isolateHome(root);
    TimedApplication application(argc, argv);
    CaseContext context{application, root, home, walkFiles};
    const CaseOutcome outcome = which.run(context);
    if (!outcome.ok && outcome.flowMs == 0) {
        std::printf("%-10s  not measured: %s\n", which.name, qPrintable(outcome.detail));
        return 1;
    }
    std::printf("%-10s %8.1f ms  (flow %.1f s)%s  worst gap: %s  |  %s: %s\n", which.name, outcome.stallMs,
                outcome.flowMs / 1e3, outcome.ok ? "" : " [the flow did not end as expected]",
                qPrintable(outcome.worstGap), which.title, qPrintable(outcome.detail));
    std::printf("%s%f\n", kStallPrefix, outcome.stallMs);
    std::fflush(stdout);
    return 0;
}

void usage()
{
    std::fprintf(stderr, "usage: vellomar_bench_stalls [--case NAME]... [--files N]\ncases:");
    for (const Case &candidate : allCases())
        std::fprintf(stderr, " %s", candidate.name);
    std::fprintf(stderr, "\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        const Case *which = findCase(QString::fromLocal8Bit(argv[2]));
        return which ? runOne(argc, argv, *which, QString::fromLocal8Bit(argv[3]), std::atoll(argv[4])) : 2;
    }

    QList<const Case *> chosen;
    int64_t walkFiles = kDefaultWalkFiles;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--case") && i + 1 < argc) {
            const Case *which = findCase(QString::fromLocal8Bit(argv[++i]));
            if (!which) {
                usage();
                return 2;
            }
            chosen.append(which);
        } else if (argument == QLatin1String("--files") && i + 1 < argc && std::atoll(argv[i + 1]) > 0) {
            walkFiles = std::atoll(argv[++i]);
        } else {
            usage();
            return 2;
        }
    }
    if (chosen.isEmpty())
        for (const Case &candidate : allCases())
            chosen.append(&candidate);

    QCoreApplication application(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/vellomar-bench-stalls-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "could not make a temporary folder\n");
        return 1;
    }
    std::printf("main-thread stall while each flow runs (5 ms timer; goal: worst stall <= %.0f ms)\n", kGoalMs);
    std::fflush(stdout);
    double worst = -1;
    const char *worstName = "";
    for (const Case *which : chosen) {
        const QString caseRoot = root.path() + QLatin1Char('/') + QLatin1String(which->name);
        QDir().mkpath(caseRoot);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--one"), QLatin1String(which->name), caseRoot, QString::number(walkFiles)});
        run.waitForFinished(-1);
        for (const QString &line : QString::fromLocal8Bit(run.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String(kStallPrefix))) {
                std::printf("%s\n", qPrintable(line));
                continue;
            }
            const double stall = line.mid(int(std::strlen(kStallPrefix))).toDouble();
            if (stall > worst) {
                worst = stall;
                worstName = which->name;
            }
        }
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            std::printf("%-10s  the case's process ended with %d\n", which->name, run.exitCode());
        std::fflush(stdout);
        QDir(caseRoot).removeRecursively();
    }
    if (worst < 0) {
        std::printf("worst stall: none measured\n");
        return 1;
    }
    std::printf("worst stall: %.1f ms (%s); goal <= %.0f ms: %s\n", worst, worstName, kGoalMs,
                worst <= kGoalMs ? "met" : "missed");
    return 0;
}
