/*
 * Runs the runtime's picture loaders against files whose owner, group and permission bits each
 * case sets with chown and chmod. Each case that runs gets its own numbered folder under one
 * temporary program folder, holding a PNG, an ICO and a command-bar layout. Five loaders are then
 * asked for those files, and each must load or refuse exactly as the case's shown flag says.
 * RecordedBoxes collects every message box raised during the loop, and they are counted only after
 * the loop and a final event pass. Cases owned by root or another user run only when the test
 * itself runs as root.
 */
#include "runtime/ui/own_picture.h"

#include "runtime/gbk.h"
#include "runtime/ui/commandbar.h"
#include "runtime/ui/ui_services.h"
#include "runtime/ui/window.h"
#include "tests/support/in_child.h"
#include "tests/support/scripted.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::RecordedBoxes;
using testing_support::TempProgramFolder;

// Encodes a 16 by 16 red image in the given Qt format into memory, so each case writes real PNG
// and ICO bytes of its own.
std::string picture_bytes(const char* format) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A picture, an icon or the command-bar layout of the client's folder loads
// only when no other user could have chosen it: theirs, one they may write,
// or one in a folder on its way where they may replace it. The first refused
// names its file in a box, once; the others load nothing without another box.
TEST(OwnPicture, APictureAnotherUserCouldChooseIsNotShown) {
    // The effective user decides which cases can run, since an ordinary process cannot chown a
    // file to root or to another user.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        mode_t folder_mode, file_mode;
        uid_t owner;
        gid_t group;
        bool needs_root, shown;
    } cases[] = {
        {"the clerk's own", 0755, 0644, ::geteuid(), ::getegid(), false, true},
        {"in a sticky folder anyone may write", 01777, 0644, ::geteuid(), ::getegid(), false, true},
        {"root's", 0755, 0644, 0, 0, true, true},
        {"one anyone may write", 0755, 0646, ::geteuid(), ::getegid(), false, false},
        {"in a folder anyone may write", 0777, 0644, ::geteuid(), ::getegid(), false, false},
        {"another user's", 0755, 0644, testing_support::other_user, testing_support::other_group, true, false},
        {"one the group may write", 0755, 0664, 0, testing_support::other_group, true, false},
    };
    // One folder and one recorder span all cases, so the rule of a single box is checked across
    // the whole run, not per case.
    TempProgramFolder app;
    RecordedBoxes boxes;
    std::string first_refused;
    int n = 0;
    for (const auto& c : cases) {
        if (c.needs_root && !root) continue;
        SCOPED_TRACE(c.what);
        // Only cases that run are numbered, so each gets a fresh folder; without root, "root's" is
        // skipped and "one anyone may write" lands in res3, not res4.
        const std::string folder = "res" + std::to_string(++n);
        const fs::path png = app.native() / folder / "tool.png", ico = app.native() / folder / "app.ico";
        app.write(folder + "/tool.png", picture_bytes("PNG"));
        app.write(folder + "/app.ico", picture_bytes("ICO"));
        const fs::path layout = app.native() / folder / "bars.tb3";
        app.write(folder + "/bars.tb3", "[Layout]\r\nBands=Main\r\n[Band:Main]\r\nDock=top\r\nTools=a\r\n"
                                        "[Tool:a]\r\nCaption=甲\r\n");
        for (const fs::path& p : {png, ico, layout}) {
            ASSERT_EQ(::chown(p.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(p.c_str(), c.file_mode), 0);
        }
        // The folder's mode is set after its files are written and chowned; 01777 adds the sticky
        // bit, which the cases expect to keep the file shown.
        ASSERT_EQ(::chmod((app.native() / folder).c_str(), c.folder_mode), 0);
        // Only the PNG path of the first refused case is kept, in native form, because the
        // expected box names that file and later refusals must add none.
        if (!c.shown && first_refused.empty()) first_refused = png.string();
        // The runtime is given a backslash-separated relative name, while the test wrote the same
        // file through a native path.
        EXPECT_EQ(!rt::OwnPixmap(folder + "\\tool.png").isNull(), c.shown);
        EXPECT_EQ(!rt::OwnIcon(folder + "\\tool.png").isNull(), c.shown);
        EXPECT_EQ(rt::set_application_icon(folder + "\\app.ico"), c.shown);
        rt::Window w;
        rt::CommandBar bar{&w, {0, 0, 3600, 2400}};
        // load answers 1 when the layout is accepted and -1 when it is refused.
        EXPECT_EQ(bar.load("", folder + "\\bars.tb3", 1), c.shown ? 1 : -1);
        rt::PictureLoader loader{&w};
        EXPECT_EQ(!loader.getpict(folder + "\\app.ico").icon.isNull(), c.shown);
    }
    // Events are processed once, so a box posted during the loop is shown before the count.
    QApplication::processEvents();
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The expected text puts the refused path, converted to GBK, between the runtime's prefix and
    // advice.
    EXPECT_EQ(boxes.shown()[0].text,
              rt::picture_refused_text + rt::utf8_to_gbk(first_refused) + rt::picture_refused_advice);
    EXPECT_EQ(boxes.shown()[0].icon, rt::Icon::Exclamation);
}

} // namespace
