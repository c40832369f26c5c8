/*
 * Decides whether a file may be run or loaded as the user's own. Its path is resolved once with
 * realpath, and that real path is then walked again from "/" through descriptors opened without
 * following links, judging each folder's owner and write bits with fstat before going down. The
 * last name is opened inside the last folder checked and judged as a regular file. Only a trusted
 * result keeps its descriptor, which passes to the caller. The private-group lookup runs once per
 * process and is shared by the file check, the folder check and IsOwnFolder.
 */
#include "runtime/trusted_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rt {
namespace {

// The running user's private group, or -1 when she has none: her primary
// group, named after her, listing no other member.
gid_t private_group() {
    // The lambda runs on the first call only, and its answer is kept for the life of the process,
    // so later changes to the user or group databases are not seen.
    static const gid_t group = [] {
        const uid_t uid = ::geteuid();
        const passwd* pw = ::getpwuid(uid);
        if (!pw) return static_cast<gid_t>(-1);
        const std::string name = pw->pw_name;
        const gid_t primary = pw->pw_gid;
        const struct group* gr = ::getgrgid(primary);
        if (!gr || name != gr->gr_name) return static_cast<gid_t>(-1);
        // Any member other than the user herself disqualifies the group. A member list that names
        // only her still counts as private.
        for (char** m = gr->gr_mem; m && *m; ++m)
            if (name != *m) return static_cast<gid_t>(-1);
        return primary;
    }();
    return group;
}

// Root counts as an acceptable owner alongside the effective user.
bool owned_by_us(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

bool others_may_write(const struct stat& st) {
    // Write for others always counts. Group write counts unless the file's group is the private
    // group.
    return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != private_group());
}

Trust judge_folder(const struct stat& st) {
    if (!owned_by_us(st)) return Trust::others_file;
    // The sticky bit excuses only write access by others. A folder owned by another user is
    // refused even when it is sticky.
    if (others_may_write(st) && !(st.st_mode & S_ISVTX)) return Trust::others_write;
    return Trust::trusted;
}

// Maps the errno of realpath or openat to a refusal. Any code not listed becomes unreadable.
Trust open_error(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Trust::missing;
    // A link put on the way after the path was resolved: only someone who
    // may change that folder did it.
    case ELOOP: return Trust::others_write;
    case ENXIO:
    case ENODEV:
    case EISDIR: return Trust::not_regular;
    default: return Trust::unreadable;
    }
}

// Owns one descriptor and closes it on destruction or reset. release hands it out and leaves -1
// behind, so it is closed only once.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

TrustedFile OpenTrusted(const std::string& native, bool for_reading) {
    TrustedFile r;
    if (native.empty()) {
        r.as = Trust::missing;
        return r;
    }
    char resolved[PATH_MAX];
    // realpath resolves every link and relative part. On failure r.real stays empty.
    if (!::realpath(native.c_str(), resolved)) {
        r.as = open_error(errno);
        return r;
    }
    const std::string real = resolved;
    r.real = real;
    std::vector<std::string> names;
    // Splits the real path into names. For "/usr/bin/app" this gives {"usr","bin","app"}. The loop
    // then checks "/", usr and bin, and the file "app" is opened inside bin.
    for (std::size_t at = 1; at < real.size();) {
        const std::size_t slash = real.find('/', at);
        const std::size_t end = slash == std::string::npos ? real.size() : slash;
        if (end > at) names.push_back(real.substr(at, end - at));
        at = end + 1;
    }
    // Only "/" itself leaves no names, and it is not a regular file.
    if (names.empty()) {
        r.as = Trust::not_regular;
        return r;
    }
    Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0;; ++i) {
        struct stat st {};
        // A negative descriptor here can only come from the open of "/". Later open failures
        // return inside the loop.
        if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0) {
            r.as = Trust::unreadable;
            return r;
        }
        if (const Trust t = judge_folder(st); t != Trust::trusted) {
            r.as = t;
            return r;
        }
        if (i + 1 == names.size()) break;
        folder.reset(::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) {
            r.as = open_error(errno);
            return r;
        }
    }
    // Non-blocking, so that a FIFO without a writer answers at once.
    const int flags = for_reading ? O_RDONLY | O_NONBLOCK : O_PATH;
    Fd file(::openat(folder.get(), names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        r.as = open_error(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        r.as = Trust::unreadable;
        return r;
    }
    if (!S_ISREG(st.st_mode)) r.as = Trust::not_regular;
    else if (!owned_by_us(st)) r.as = Trust::others_file;
    else if (others_may_write(st)) r.as = Trust::others_write;
    else r.as = Trust::trusted;
    if (r.as != Trust::trusted) return r;
    // Clears the O_NONBLOCK flag that the open needed, so later reads by the caller block as
    // usual.
    if (for_reading) ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    r.fd = file.release();
    r.size = static_cast<std::uint64_t>(st.st_size);
    return r;
}

// Judges only this folder, through stat, which follows links. The owner must be the effective
// user, so a folder owned by root does not pass here.
bool IsOwnFolder(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && !others_may_write(st);
}

} // namespace rt
