#include "runtime/ui/own_picture.h"

#include "runtime/gbk.h"
#include "runtime/path.h"
#include "runtime/services.h"
#include "runtime/trusted_file.h"
#include "runtime/ui/application.h"
#include "runtime/ui/window.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace rt {
namespace {

// Qt's own cap on the memory one image may take: a picture file larger
// than that could not be shown whatever it held.
constexpr std::uint64_t max_picture_bytes = std::uint64_t{256} << 20;

void tell_refused(const std::string& real) {
    static bool told = false;
    if (told) return;
    told = true;
    const auto* app = dynamic_cast<const Application*>(QCoreApplication::instance());
    const std::string title = app ? app->box_title() : std::string("提示");
    const std::string text = picture_refused_text + utf8_to_gb18030(real) + picture_refused_advice;
    // Pictures load as windows open and paint: the box waits for the
    // event loop.
    PostEvent(nullptr, [title, text] { MessageBox(title, text, Icon::Exclamation); });
}

} // namespace

QByteArray OwnFileBytes(const std::string& program_path) {
    if (program_path.empty()) return {};
    const TrustedFile file = OpenTrusted(native_path(program_path), true);
    if (others_could_choose(file.as)) tell_refused(file.real);
    if (file.as != Trust::trusted) return {};
    QByteArray bytes;
    if (file.size <= max_picture_bytes) {
        bytes.resize(static_cast<qsizetype>(file.size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(file.fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        // A file cut shorter meanwhile shows what it still held.
        bytes.resize(got);
    }
    ::close(file.fd);
    return bytes;
}

QPixmap OwnPixmap(const std::string& program_path) {
    QPixmap p;
    const QByteArray bytes = OwnFileBytes(program_path);
    if (!bytes.isEmpty()) p.loadFromData(bytes);
    return p;
}

QIcon OwnIcon(const std::string& program_path) {
    QByteArray bytes = OwnFileBytes(program_path);
    QIcon icon;
    if (bytes.isEmpty()) return icon;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int images = std::max(1, reader.imageCount());
    for (int i = 0; i < images; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace rt
