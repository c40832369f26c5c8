/*
 * Paints widgets into PNG files and builds the paths they go to; the rt::Window overload chooses
 * which widget to grab and hands it to the QWidget one.
 */
#include "tests/support/screenshot.h"

#include "runtime/ui/window.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace testing_support {

bool save_png(QWidget& widget, const std::string& native_path) {
    const QString path = QString::fromStdString(native_path);
    // The result of mkpath is not checked; a folder that cannot be made shows up as save returning
    // false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    widget.ensurePolished();
    return widget.grab().save(path, "PNG");
}

// With VELOTRA_BIN_DIR set to /b/bin, the name x gives /b/screenshots/x.png once cleanPath folds
// the "..".
std::string screenshot_path(const std::string& name) {
    const QByteArray bin = qgetenv("VELOTRA_BIN_DIR");
    const QString base = bin.isEmpty() ? QStringLiteral("screenshots")
                                       : QDir(QString::fromLocal8Bit(bin)).absoluteFilePath("../screenshots");
    return QDir::cleanPath(base + "/" + QString::fromStdString(name) + ".png").toStdString();
}

bool save_png(rt::Window& window, const std::string& native_path) {
    QWidget* top = window.widget();
    // A sheet's own widget sits inside a parent widget, such as the MDI subwindow holding it, so
    // that parent is grabbed to include its frame.
    if (window.is_sheet() && top->parentWidget()) top = top->parentWidget();
    return save_png(*top, native_path);
}

} // namespace testing_support
