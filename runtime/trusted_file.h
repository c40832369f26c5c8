// The files the client runs or loads as its own - the client the launcher
// starts, the pictures and icons it shows - are code and data no other user
// may choose for it. In a program folder several users share, another user
// who could change one of them, or put another file in its place, would
// have the next user's client run what they chose, as that user.
//
// A file is trusted when, with every symbolic link on its path resolved:
//   - it is a regular file that root or the running user owns, and neither
//     its group nor others may write it;
//   - every folder from "/" down to it is root's or the running user's, and
//     either neither its group nor others may write it, or it has the
//     sticky bit (others may then add names to it, but neither remove nor
//     rename a name of root's or the user's: /tmp, a shared program
//     folder set up as the README says).
// A group's write bit does not count when the group is the user's own
// private group: named after the user, her primary group, and listing no
// other member (the user-private-group set-up with the umask 002). An ACL
// that lets a named user or group write shows in the group's write bit,
// which then counts as the group's. A root program is trusted wherever it
// is: root owns the system's programs.
#pragma once

#include <cstdint>
#include <string>

namespace rt {

// What OpenTrusted found at a name.
enum class Trust {
    trusted,
    missing,      // nothing at the name, or a folder on its way is missing
    not_regular,  // a folder, a FIFO, a device
    unreadable,   // the system refused the open or a look at a folder
    others_file,  // the file, or a folder on its way, is another user's
    others_write, // another user may write the file, or replace it in a folder on its way
};

struct TrustedFile {
    Trust as = Trust::unreadable;
    int fd = -1;            // when trusted: open (closed on exec); for reading when asked for, else a path only
    std::uint64_t size = 0; // bytes, from the open file
    std::string real;       // the file's path with every link resolved, once it was (the one to name)
};

// Opens the file at `native` (a path of the system) and checks it and every
// folder on its real path from open descriptors, walking down from "/"
// without following a link, so that what is checked is what is opened.
// `for_reading` opens the file for reading (without waiting: a FIFO is
// not_regular); otherwise it is opened as a path only, which a program the
// user may run but not read allows. Since no other user can change a name
// on a trusted file's real path, that path names the checked file for as
// long as root and the user leave it: a program is started by it. The
// caller closes fd.
TrustedFile OpenTrusted(const std::string& native, bool for_reading);

// True when the folder at `native` is the running user's alone: hers, and
// no other user may write it (her private group aside, as above). What she
// puts there for herself to run, no one else can choose.
bool IsOwnFolder(const std::string& native);

// True for a refusal that says another user could choose the file.
inline bool others_could_choose(Trust t) { return t == Trust::others_file || t == Trust::others_write; }

} // namespace rt
