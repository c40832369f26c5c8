// The runtime's file functions under their original names. Names are program
// paths (GBK, "\" separators, relative to the program folder) and go to the
// system through rt::native_path.
//
// FileOpen answers a file number (1 and up) or -1. A read or a write moves
// at most 32765 bytes a call. In line mode a read gives one line without its
// line end (CR LF, LF or CR) and a write adds CR LF. At the end of the file
// a read sets the piece to "" and answers -100 (never -1), so that an empty
// file reads as one empty piece.
//
// Locks hold between the file numbers of this program: a file opened with
// LockWrite cannot be opened again for writing until it is closed, and so on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

enum class FileMode { LineMode, StreamMode };
enum class FileAccess { Read, Write };
// Which access the opener denies to every other opener while the file is open.
enum class FileLock { LockReadWrite, LockRead, LockWrite, Shared };
enum class WriteMode { Append, Replace };

inline constexpr std::int32_t file_piece = 32765; // bytes per read or write
inline constexpr std::int32_t file_end = -100;    // FileRead at the end

// Opening for reading a missing file fails; opening for writing creates the
// file (never its folder), appending or replacing as asked, and shares it
// with the folder's group as ShareWithFolderGroup says. Only a regular file
// opens, either way: a folder, a FIFO or a device fails at once, and the
// open never waits for another program.
int FileOpen(const std::string& name, FileMode mode = FileMode::LineMode, FileAccess access = FileAccess::Read,
             FileLock lock = FileLock::LockReadWrite, WriteMode writemode = WriteMode::Append);
// Bytes read (0 to 32765) into piece; -100 at the end; -1 on error (a bad
// file number, a file opened for writing, a failed read).
std::int32_t FileRead(int file, std::string& piece);
// Bytes of data written (at most its first 32765; in line mode CR LF follows
// and is not counted); -1 on error.
std::int32_t FileWrite(int file, std::string_view data);
// 1, or -1 for a bad file number or a failed flush.
int FileClose(int file);

// Length in bytes; -1 when there is no such file.
std::int64_t FileLength(const std::string& name);
// True for an existing file (a folder is not a file).
bool FileExists(const std::string& name);
bool FileDelete(const std::string& name);
// 1 moved; -1 the source is missing or cannot be moved; -2 the target exists
// or cannot be written.
int FileMove(const std::string& source, const std::string& target);
// Creates one folder whose parent exists, shared with the parent's group
// as ShareWithFolderGroup says: 1, or -1 (missing parent, name taken, no
// right).
int CreateDirectory(const std::string& name);
bool DirectoryExists(const std::string& name);
// Names (GBK, no folder) of the files whose names match the last part of
// pattern, "*" any bytes and "?" one character, letters without regard to
// case: DirList(appdir + "\log\*.txt"). Sorted by name; empty when the
// folder is missing.
std::vector<std::string> DirList(const std::string& pattern);

// What OpenRegular or OpenWritable found at a name. Every open of a file
// from outside goes through them, so that what is read or written is the
// one open file they checked, never a name looked up again.
enum class Opened { regular, missing, not_regular, unreadable };
struct RegularFile {
    Opened as = Opened::unreadable;
    int fd = -1;            // open (blocking, closed on exec) when `as` is regular
    std::uint64_t size = 0; // bytes, taken once from the open file
    bool made = false;      // OpenWritable created it
};

// Opens the file at `native` (a path of the system) for reading only when
// it is a regular file, and never waits in the open: a FIFO without a
// writer or a device is answered at once as not_regular. The size comes
// from the open descriptor, so a name changed after the open cannot lie
// about it; a reader that holds what it reads bounds it by that size (or
// reads to the end within its own bound), as the file may still grow. With
// `follow_link` false a symbolic link is not_regular. The caller closes fd.
RegularFile OpenRegular(const std::string& native, bool follow_link = true);

// How OpenWritable opens a file.
struct WriteOpen {
    bool append = false;     // every write goes to the end
    bool empty = false;      // emptied, once it is known to be a regular file
    bool read_too = false;   // open for reading as well (a lock file)
    bool follow_link = true; // false: a link at the name is not_regular
};
// Opens the file at `native` for writing, made when missing (0666 less the
// umask, shared with a folder's group as ShareWithFolderGroup says), only
// when it is a regular file, and never waits in the open (a FIFO or a
// device is not_regular). In a folder another user may write, that user
// may have left a link to a file of this one's: a symbolic link is
// followed only when this user or the owner of the folder holding it owns
// it, as the kernel's protected_symlinks holds for sticky folders;
// another's link is not_regular, and what it names is never touched. The
// caller closes fd.
RegularFile OpenWritable(const std::string& native, const WriteOpen& how);
// The file a write of `native` by name reaches, its links followed by
// OpenWritable's rule (the name itself when it is no link); null for a link
// that rule does not follow, or one that cannot be read.
std::optional<std::string> WriteTarget(const std::string& native);

// A regular file open for reading, shared by the readers that keep reading
// it after the open (an archive, a compound document's streams) and closed
// when the last lets it go. Reads are positioned, so readers never move
// one another's place; none reaches past the size taken at the open.
class HeldFile {
public:
    // Takes over a regular file OpenRegular opened.
    explicit HeldFile(const RegularFile& opened) : fd_(opened.fd), size_(opened.size) {}
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    std::uint64_t size() const { return size_; }
    // Up to `n` bytes at `at` into `out`, fewer only at the size's end or
    // where the file was cut shorter since; -1 on a read error.
    std::int64_t read_at(std::uint64_t at, char* out, std::size_t n) const;

private:
    int fd_;
    std::uint64_t size_;
};

// How ReadRegular ended.
enum class ReadWhole { done, missing, not_regular, unreadable, too_large };
// Reads a regular file whole into `out`, holding at most `max_bytes`: a
// file larger than that when opened, or grown past it while read, is
// too_large, and nothing larger is ever allocated.
ReadWhole ReadRegular(const std::string& native, std::size_t max_bytes, std::string& out);

// A file or folder the client makes in a folder a group shares (one whose
// group may write it, as an administrator sets up a program folder for
// several users) is shared with that group whatever the maker's umask: it
// takes the folder's group where the maker belongs to it (a folder without
// the set-group-ID bit gives the maker's own), a file the group's read and
// write, a folder also its search and the folder's set-group-ID and sticky
// bits, so that what is made in it keeps the group, and its names their
// owners, too. In any other folder it keeps the mode it
// was made with. `fd` is the made file or folder, open.
void ShareWithFolderGroup(int fd, const std::string& native);

// A number from 1 to `range` for names the caller is about to create:
// `names(n)` lists the paths it makes from n, and n is free when none of
// them names anything yet (a file, a folder, a link, even a dangling one)
// and none is in `reserved` (a name the program holds without a file, such
// as the executable an INI key names). The numbers come from the random
// service; when its draws keep meeting taken names, the numbers after the
// last draw are tried in turn, so null means that every number from 1 to
// `range` is taken, never that the draws were unlucky.
std::optional<std::int32_t> DrawFreeNumber(std::int32_t range,
                                           const std::function<std::vector<std::string>(std::int32_t)>& names,
                                           const std::vector<std::string>& reserved = {});

// How a ReplaceFile ended.
enum class Replaced { done, not_opened, not_written, not_saved };
// What ReplaceFile hands its filler: puts bytes into the new file, false
// when the system refused them (a full disk, a size limit).
using FileSink = std::function<bool(const char* data, std::size_t size)>;

// Replaces the file at `native` (a path of the system, as native_path gives
// it) whole with the bytes that `fill` puts, in one or many calls of the
// sink it is handed. They go into a new file beside it, which is synced to
// the disk and then renamed over the file, so that a failure at any step -
// `fill` answering false included - leaves the file as it was and no new
// file behind: not_opened when the new file could not be made, not_written
// when `fill` or a write failed, not_saved when the sync or the rename did.
// The replacement keeps the mode and, where the system allows, the owner of
// the file it replaces; a new file gets the usual mode less the umask,
// shared with the folder's group as ShareWithFolderGroup says. An
// existing file the caller may not write - the system refuses it, or it is
// read-only for everyone, which the system does not hold against root - is
// refused as not_opened and left as it was. A file that exists but is no
// regular file (a device, a pipe) is written in place, as no rename can
// stand in for it (a pipe no program reads is refused as not_opened, never
// waited for); so is a file whose folder takes no new file (a
// read-only folder, a name too long for the new file's) or lets no new file
// take its name (another user's file in a folder with the sticky bit, as a
// program folder clerks share is set up; another user's link there is
// refused as not_opened): emptied, filled and synced, so that there a
// failure leaves it cut short. A symbolic link
// is itself replaced by the new file, which takes the mode of the file the
// link named: a caller that means the link's target passes the target.
// Hard links: the rename gives this name a new file, so the other names of
// a hard-linked file keep its old content (and it stays one link fewer); a
// file written in place changes under every name.
//
// The new file is named ".<name>.<process id>.<serial>.part"; a name that
// is taken already (the leftover of a process that was killed, perhaps
// under the same process id) is passed over for the next serial, and left
// alone.
Replaced ReplaceFile(const std::string& native, const std::function<bool(const FileSink& put)>& fill);
// The name of the new file that the next ReplaceFile of `native` tries
// first; for a test that leaves a file in its way.
std::string ReplacementName(const std::string& native);

// A writer that appends line-mode texts to a file often (the daily log)
// pays for an open and a close per text when it goes through FileOpen,
// FileWrite and FileClose. An AppendLog gives the same result - the text
// and CR LF appended, on disk when append returns, refused while another
// file number holds the file locked against writers, lost when the file
// cannot be opened - but keeps the system's file open between texts. It
// is no file number and locks nothing between texts, so readers and
// writers never find the file held; a file that was deleted or replaced
// (another renamed over it) meanwhile is opened again under its name, and
// a text for another name closes the one held before. Only a file renamed
// away goes on taking the texts until the name changes.
class AppendLog {
public:
    AppendLog() = default;
    AppendLog(const AppendLog&) = delete;
    AppendLog& operator=(const AppendLog&) = delete;
    ~AppendLog();

    // 1 when the text and CR LF are written; -1 when the file cannot be
    // opened (a missing folder, a lock) or written. At most 32765 bytes of
    // text, as FileWrite.
    int append(const std::string& name, std::string_view text);
    // Lets the file go; the next append opens it again.
    void close();

private:
    bool still_named() const;

    std::FILE* f_ = nullptr;
    std::string native_;
};

} // namespace rt
