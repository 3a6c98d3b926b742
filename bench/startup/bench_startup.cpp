// Cold start: the window program from exec to its first visible window, against a bare Qt window
// with one label started the same way, as a ratio. The two take turns, several starts each, in one
// run; every start is a new process. The program's preferences live in a folder of this run (the
// first start writes them, as on a new till), and the keyring is whatever the session offers: run
// it inside a session bus with an unlocked keyring, as the tests do:
//   dbus-run-session -- bash -c 'echo -n x | gnome-keyring-daemon --unlock --components=secrets;
//       build/release/bench/startup/bench_startup 9 [another build's moxalune]'
// (9 starts each by default; the platform is offscreen unless QT_QPA_PLATFORM says otherwise.) With
// another build's program, it takes its turn in every run too, for figures before and after a change.
#include "bench_measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <vector>
#include <cstdio>
#include <string>

namespace {

// Milliseconds from the start of the process to the line on stderr that says its window is shown.
double startToShown(const QString& program, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    child.start(program, {});
    double shown = -1;
    while (shown < 0 && child.waitForReadyRead(60000)) {
        while (child.canReadLine()) {
            if (child.readLine().contains(": shown")) {
                shown = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    if (shown < 0) qFatal("%s never said its window was shown (is it built with the tests?)", qPrintable(program));
    if (!child.waitForFinished(60000) || child.exitCode() != 0) qFatal("%s did not end well", qPrintable(program));
    return shown;
}


}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("MOXA_TEST_QUIT_AFTER_MS"), QStringLiteral("0"));
    std::printf("platform %s; session bus: %s\n", qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"))),
                qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ? "yes" : "NO (the keyring cannot answer)");
    std::printf("machine load (1, 5, 15 min) before: %s\n", bench_support::machineLoad().c_str());

    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bench_support::Figure program{"window program: exec to its visible window", "ms", 0, {}};
    bench_support::Figure bare{"bare Qt window with one label: the same", "ms", 0, {}};
    bench_support::Figure ratio{"  program / bare window, start by start", "x", 1.5, {}};
    bench_support::Figure otherProgram{"other build's window program: the same", "ms", 0, {}};
    bench_support::Figure otherRatio{"  other build / bare window, start by start", "x", 0, {}};
    // The programs in turn, starting one later every run. A start of each first, not counted: the
    // files they read are in the page cache for every counted start alike.
    std::vector<QString> programs{QStringLiteral(MOXA_PROGRAM), QStringLiteral(BARE_WINDOW)};
    if (!other.isEmpty()) programs.push_back(other);
    for (const QString& each : programs) startToShown(each, environment);
    for (int i = 0; i < repeats; ++i) {
        std::vector<QString> order = programs;
        std::rotate(order.begin(), order.begin() + i % order.size(), order.end());
        std::map<QString, double> took;
        for (const QString& each : order) took[each] = startToShown(each, environment);
        const double ours = took[programs[0]], theirs = took[programs[1]];
        std::printf("  program %.0f ms, bare window %.0f ms", ours, theirs);
        program.values.push_back(ours);
        bare.values.push_back(theirs);
        ratio.values.push_back(ours / theirs);
        if (!other.isEmpty()) {
            std::printf(", other build %.0f ms", took[other]);
            otherProgram.values.push_back(took[other]);
            otherRatio.values.push_back(took[other] / theirs);
        }
        std::printf("\n");
    }
    bench_support::Figure medians{"  median / median", "x", 1.5,
                                  {bench_support::median(program.values) / bench_support::median(bare.values)}};
    bench_support::Figure otherMedians{"  other build: median / median", "x", 0, {}};
    if (!other.isEmpty())
        otherMedians.values.push_back(bench_support::median(otherProgram.values) / bench_support::median(bare.values));
    std::printf("machine load (1, 5, 15 min) after: %s\n", bench_support::machineLoad().c_str());
    bench_support::printTable({program, bare, ratio, medians, otherProgram, otherRatio, otherMedians}, repeats);
    return 0;
}
