// The pictures and icons the client shows from files - its res\ folder, the
// layout's tools, a poster it saved - and its command-bar layout are read
// only from a file no other user could have chosen (runtime/trusted_file.h):
// a picture is data that a decoder walks in the user's own process, and the
// layout names the commands its buttons give. The bytes come from the file the
// check opened, never from its name again. A missing or unreadable file
// shows nothing, as before; a file another user owns or may change shows
// nothing either, and a box names it, once a session (one box, however many
// pictures a misset folder holds).
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>

#include <string>

namespace rt {

// The text of the box, GBK, before and after the file's native path.
inline constexpr const char* picture_refused_text = "文件未载入,其他用户可以更改此文件:\r\n";
inline constexpr const char* picture_refused_advice = "\r\n请让管理员检查该文件及其文件夹的所有者和写入权限。";

// The bytes of a file the client loads as its own (a picture, the layout);
// empty when it is missing, no file, or refused.
QByteArray OwnFileBytes(const std::string& program_path);
// The file's picture; null as above or when it holds none.
QPixmap OwnPixmap(const std::string& program_path);
// Every image of the file (an icon file's sizes); null as above.
QIcon OwnIcon(const std::string& program_path);

} // namespace rt
