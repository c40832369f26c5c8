/*
 * Starts a second copy of the running test program under Qt's offscreen platform and collects its
 * merged output and exit status into a ScaledRun. The screen comes from a JSON file written to a
 * temporary folder, and the scale comes from QT_SCALE_FACTOR. When the folder or the file fails,
 * no child is started: finished stays false, exit_code stays -1, and output holds the reason.
 */
#include "tests/support/scaled_desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

ScaledRun run_on_scaled_desktop(const std::string& scale, const std::string& filter,
                                const std::map<std::string, std::string>& environment) {
    ScaledRun run;
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        run.output = "no temporary folder for the screen's description";
        return run;
    }
    const QString config = tmp.filePath("screen.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        run.output = "the screen's description could not be written";
        return run;
    }
    // The screen is described at scale 1 (dpr 1, 96 dpi), so only QT_SCALE_FACTOR scales it, and
    // the child's logical size is 1024x768 divided by the scale.
    f.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1024, "height": 768,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The config path points into tmp, which is removed only when this function returns, after
    // waitForFinished, so the file stays in place for the child's whole run.
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    env.insert("QT_SCALE_FACTOR", QString::fromStdString(scale));
    for (const auto& [name, value] : environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=" + QString::fromStdString(filter), "--gtest_brief=1"});
    // Waits at most 100 seconds; a child still running then, or one that crashed, counts as not
    // finished and gets exit_code -1.
    const bool done = child.waitForFinished(100000);
    run.output = QString::fromUtf8(child.readAll()).toStdString();
    run.finished = done && child.exitStatus() == QProcess::NormalExit;
    run.exit_code = run.finished ? child.exitCode() : -1;
    return run;
}

} // namespace testing_support
