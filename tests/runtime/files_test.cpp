#include "runtime/files.h"

#include "runtime/gbk.h"
#include "runtime/path.h"
#include "runtime/profile.h"
#include "tests/support/in_child.h"
#include "tests/support/memory_bound.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using rt::FileAccess;
using rt::FileLock;
using rt::FileMode;
using rt::WriteMode;

class Files : public ::testing::Test {
protected:
    testing_support::TempProgramFolder dir;

    // Reads every piece until the end, as the callers do.
    std::vector<std::string> pieces(const std::string& name, FileMode mode) {
        std::vector<std::string> out;
        int f = rt::FileOpen(name, mode, FileAccess::Read);
        EXPECT_GT(f, 0);
        std::string piece;
        std::int32_t n;
        while ((n = rt::FileRead(f, piece)) >= 0) out.push_back(piece);
        EXPECT_EQ(n, rt::file_end);
        EXPECT_EQ(rt::FileClose(f), 1);
        return out;
    }
};

TEST_F(Files, LineModeWritesCrLfAndReadsEveryLineEnd) {
    int f = rt::FileOpen("a.txt", FileMode::LineMode, FileAccess::Write, FileLock::LockWrite, WriteMode::Replace);
    ASSERT_GT(f, 0);
    EXPECT_EQ(rt::FileWrite(f, "中文"), 4); // CR LF follows, not counted
    EXPECT_EQ(rt::FileWrite(f, ""), 0);
    EXPECT_EQ(rt::FileClose(f), 1);
    EXPECT_EQ(dir.read("a.txt"), "中文\r\n\r\n");

    dir.write("b.txt", "one\r\ntwo\nthree\rfour");
    EXPECT_EQ(pieces("b.txt", FileMode::LineMode), (std::vector<std::string>{"one", "two", "three", "four"}));

    // A line of exactly one piece is one line; a longer one goes on in the next read.
    const std::string full(32765, 'x');
    dir.write("c.txt", full + "\r\nnext\r\n" + full + "yz\n");
    EXPECT_EQ(pieces("c.txt", FileMode::LineMode), (std::vector<std::string>{full, "next", full, "yz"}));
}

TEST_F(Files, StreamModeMovesAtMost32765BytesACall) {
    dir.write("big.bin", std::string(32766, 'x'));
    auto got = pieces("big.bin", FileMode::StreamMode);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 32765u);
    EXPECT_EQ(got[1], "x");

    int f = rt::FileOpen("out.bin", FileMode::StreamMode, FileAccess::Write, FileLock::LockWrite, WriteMode::Replace);
    EXPECT_EQ(rt::FileWrite(f, std::string(40000, 'y')), 32765);
    rt::FileClose(f);
    EXPECT_EQ(rt::FileLength("out.bin"), 32765);
}

TEST_F(Files, AnEmptyFileReadsAsOneEmptyPiece) {
    dir.write("empty.txt", "");
    int f = rt::FileOpen("empty.txt", FileMode::StreamMode);
    std::string piece = "old";
    EXPECT_EQ(rt::FileRead(f, piece), rt::file_end); // not -1: nothing failed
    EXPECT_EQ(piece, "");
    rt::FileClose(f);
}

TEST_F(Files, AppendAndReplace) {
    auto write = [](WriteMode m, const char* text) {
        int f = rt::FileOpen("log.txt", FileMode::StreamMode, FileAccess::Write, FileLock::LockWrite, m);
        ASSERT_GT(f, 0);
        rt::FileWrite(f, text);
        rt::FileClose(f);
    };
    write(WriteMode::Append, "a");
    write(WriteMode::Append, "b");
    EXPECT_EQ(dir.read("log.txt"), "ab");
    write(WriteMode::Replace, "c");
    EXPECT_EQ(dir.read("log.txt"), "c");
}

TEST_F(Files, FailuresAnswerMinusOne) {
    EXPECT_EQ(rt::FileOpen("missing.txt"), -1);
    EXPECT_EQ(rt::FileOpen("nofolder\\x.txt", FileMode::StreamMode, FileAccess::Write), -1);
    EXPECT_FALSE(dir.exists("nofolder"));
    EXPECT_EQ(rt::FileOpen(".", FileMode::StreamMode), -1); // a folder is no file
    std::string piece;
    EXPECT_EQ(rt::FileRead(99, piece), -1);
    EXPECT_EQ(rt::FileWrite(99, "x"), -1);
    EXPECT_EQ(rt::FileClose(99), -1);

    dir.write("r.txt", "r");
    int f = rt::FileOpen("r.txt", FileMode::StreamMode, FileAccess::Read);
    EXPECT_EQ(rt::FileWrite(f, "x"), -1); // opened for reading
    rt::FileClose(f);
    EXPECT_EQ(rt::FileRead(f, piece), -1); // closed
    EXPECT_EQ(rt::FileLength("missing.txt"), -1);
}

// A FIFO (with no writer, as another user may leave one), a link to one,
// and links to devices: no open waits for them and none opens, for reading
// or writing, by name or through the log; a link to a regular file still
// reads. Run in a child that an alarm ends, as an open that waits never
// returns.
TEST_F(Files, OnlyRegularFilesOpenAndNoneIsWaitedFor) {
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo((dir.native() / "pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir.native() / ".hidden").c_str(), 0644), 0);
    fs::create_symlink(".hidden", dir.native() / "list.xlsx");
    fs::create_symlink("/dev/zero", dir.native() / "zero.ini");
    fs::create_symlink("/dev/null", dir.native() / "null.txt");
    dir.write("plain.txt", "plain");
    fs::create_symlink("plain.txt", dir.native() / "linked.txt");
    const int outcome = testing_support::run_in_child(10, [&] {
        bool right = true;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok) std::fprintf(stderr, "wrong: %s\n", what.c_str());
            right = right && ok;
        };
        for (const char* name : {"pipe.txt", "list.xlsx", "zero.ini", "null.txt"}) {
            const std::string native = (dir.native() / name).string();
            check(rt::FileOpen(name, FileMode::StreamMode) == -1, std::string("read ") + name);
            check(rt::FileOpen(name, FileMode::LineMode, FileAccess::Write) == -1, std::string("append ") + name);
            check(rt::FileOpen(name, FileMode::LineMode, FileAccess::Write, FileLock::LockWrite, WriteMode::Replace) ==
                      -1,
                  std::string("replace ") + name);
            rt::AppendLog log;
            check(log.append(name, "entry") == -1, std::string("log ") + name);
            check(rt::OpenRegular(native).as == rt::Opened::not_regular, std::string("OpenRegular ") + name);
            std::string text;
            check(rt::ReadRegular(native, 1 << 20, text) == rt::ReadWhole::not_regular,
                  std::string("ReadRegular ") + name);
            if (std::string(name) == "pipe.txt")
                check(rt::ReplaceFile(native, [](const rt::FileSink& put) { return put("x", 1); }) ==
                          rt::Replaced::not_opened,
                      "ReplaceFile pipe.txt");
        }
        const rt::RegularFile linked = rt::OpenRegular((dir.native() / "linked.txt").string());
        check(linked.as == rt::Opened::regular && linked.size == 5, "a link to a file");
        if (linked.fd >= 0) ::close(linked.fd);
        check(rt::OpenRegular((dir.native() / "linked.txt").string(), false).as == rt::Opened::not_regular,
              "a link not followed");
        check(rt::OpenRegular((dir.native() / "missing.txt").string()).as == rt::Opened::missing, "missing");
        return right;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(dir.read("plain.txt"), "plain");
}

// ReadRegular holds at most its bound: a sparse file of 2 GiB is refused
// with a few megabytes to spare, a file of the bound is read and one byte
// more refused.
TEST_F(Files, ReadRegularHoldsNoMoreThanItsBound) {
    { std::ofstream out(dir.native() / "huge.ini", std::ios::binary); }
    std::filesystem::resize_file(dir.native() / "huge.ini", std::uint64_t{2} << 30);
    EXPECT_EQ(testing_support::run_within_memory(16u << 20,
                                                 [&] {
                                                     std::string text;
                                                     return rt::ReadRegular((dir.native() / "huge.ini").string(),
                                                                            1 << 20, text) == rt::ReadWhole::too_large;
                                                 }),
              0);
    dir.write("at.ini", std::string(4096, 'a'));
    std::string text;
    EXPECT_EQ(rt::ReadRegular((dir.native() / "at.ini").string(), 4096, text), rt::ReadWhole::done);
    EXPECT_EQ(text, std::string(4096, 'a'));
    EXPECT_EQ(rt::ReadRegular((dir.native() / "at.ini").string(), 4095, text), rt::ReadWhole::too_large);
    EXPECT_EQ(rt::ReadRegular((dir.native() / "none.ini").string(), 4095, text), rt::ReadWhole::missing);
}

// What the client makes in a folder a group may write (an administrator's
// 2775 or 3775) takes the group's write permission whatever the umask, and
// folders also the set-group-ID and sticky bits; in a folder of its own it keeps the umask's
// mode. Files that were there keep theirs.
TEST_F(Files, WhatIsMadeInAFolderAGroupSharesIsSharedWithTheGroup) {
    namespace fs = std::filesystem;
    const auto mode_of = [&](const std::string& relative) {
        struct stat st {};
        return ::stat((dir.native() / relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const struct {
        mode_t umask, folder, file, subfolder;
    } cases[] = {
        {022, 02775, 0664, 02775}, {077, 02775, 0660, 02770}, {002, 02775, 0664, 02775},
        {022, 03775, 0664, 03775}, {022, 0755, 0644, 0755},   {077, 0700, 0600, 0700},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = "f" + std::to_string(++n);
        SCOPED_TRACE(folder);
        fs::create_directory(dir.native() / folder);
        ASSERT_EQ(::chmod((dir.native() / folder).c_str(), c.folder), 0);
        dir.write(folder + "/kept.txt", "kept");
        ASSERT_EQ(::chmod((dir.native() / folder / "kept.txt").c_str(), 0644), 0);
        const mode_t before = ::umask(c.umask);
        const int f = rt::FileOpen(folder + "\\velotra.ini", FileMode::StreamMode, FileAccess::Write);
        rt::FileClose(f);
        rt::AppendLog log;
        EXPECT_EQ(log.append(folder + "\\day.txt", "entry"), 1);
        EXPECT_EQ(rt::ReplaceFile((dir.native() / folder / "new.ini").string(),
                                  [](const rt::FileSink& put) { return put("x", 1); }),
                  rt::Replaced::done);
        EXPECT_EQ(rt::CreateDirectory(folder + "\\log"), 1);
        EXPECT_EQ(rt::CreateDirectory(folder + "\\update\\"), 1); // as the frame makes it
        int kept = rt::FileOpen(folder + "\\kept.txt", FileMode::StreamMode, FileAccess::Write);
        rt::FileClose(kept);
        ::umask(before);
        EXPECT_GT(f, 0);
        for (const char* made : {"velotra.ini", "day.txt", "new.ini"})
            EXPECT_EQ(mode_of(folder + "/" + made), c.file) << made;
        EXPECT_EQ(mode_of(folder + "/log"), c.subfolder);
        EXPECT_EQ(mode_of(folder + "/update"), c.subfolder);
        EXPECT_EQ(mode_of(folder + "/kept.txt"), 0644u);
    }
}

// Two clerks of one group share a program folder (of the group, 2775, 775
// without the set-group-ID bit, or 3775 with the sticky bit): what the
// first makes under the umask 022 - velotra.ini, log/ and the day's log -
// the second, another user of the group, writes too; a link of the first's
// in a folder with the sticky bit she never writes through.
TEST_F(Files, ASecondClerkOfTheGroupWritesWhatTheFirstMade) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    ASSERT_EQ(::chmod(dir.native().c_str(), 0755), 0);
    for (const mode_t folder_mode : {02775, 0775, 03775}) {
        SCOPED_TRACE(folder_mode);
        fs::remove_all(dir.native() / "shared");
        fs::create_directory(dir.native() / "shared");
        const std::string shared = (dir.native() / "shared").string();
        ASSERT_EQ(::chown(shared.c_str(), 0, testing_support::other_group), 0);
        ASSERT_EQ(::chmod(shared.c_str(), folder_mode), 0);
        const mode_t before = ::umask(022);
        EXPECT_EQ(rt::SetProfileString("shared\\velotra.ini", "cfg", "userid", "first"), 1);
        EXPECT_EQ(rt::CreateDirectory("shared\\log"), 1);
        dir.write("target.txt", "kept");
        ASSERT_EQ(::chmod((dir.native() / "target.txt").c_str(), 0666), 0);
        fs::create_symlink(dir.native() / "target.txt", dir.native() / "shared" / "link.ini");
        rt::AppendLog first;
        EXPECT_EQ(first.append("shared\\log\\day.txt", "first"), 1);
        first.close();
        const int second = testing_support::run_in_child(
            20,
            [folder_mode] {
                ::umask(022);
                rt::AppendLog log;
                const std::string link = rt::native_path("shared\\link.ini");
                const rt::Replaced through = rt::ReplaceFile(link, [](const rt::FileSink& put) { return put("x", 1); });
                return rt::SetProfileString("shared\\velotra.ini", "cfg", "userid", "second") == 1 &&
                       log.append("shared\\log\\day.txt", "second") == 1 &&
                       (!(folder_mode & S_ISVTX) || through == rt::Replaced::not_opened);
            },
            testing_support::other_user, testing_support::other_group);
        ::umask(before);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(rt::ProfileString("shared\\velotra.ini", "cfg", "userid", ""), "second");
        EXPECT_EQ(dir.read("shared/log/day.txt"), "first\r\nsecond\r\n");
        EXPECT_EQ(dir.read("target.txt"), "kept");
    }
}

TEST_F(Files, LocksHoldBetweenFileNumbers) {
    dir.write("l.txt", "x");
    struct Case {
        FileLock first;
        FileAccess second_access;
        bool second_opens;
    } cases[] = {
        {FileLock::LockWrite, FileAccess::Write, false},    {FileLock::LockWrite, FileAccess::Read, true},
        {FileLock::LockReadWrite, FileAccess::Read, false}, {FileLock::LockRead, FileAccess::Read, false},
        {FileLock::LockRead, FileAccess::Write, true},      {FileLock::Shared, FileAccess::Write, true},
    };
    for (const Case& c : cases) {
        int a = rt::FileOpen("l.txt", FileMode::StreamMode, FileAccess::Write, c.first);
        ASSERT_GT(a, 0);
        int b = rt::FileOpen("l.txt", FileMode::StreamMode, c.second_access, FileLock::Shared);
        EXPECT_EQ(b > 0, c.second_opens) << static_cast<int>(c.first) << "/" << static_cast<int>(c.second_access);
        if (b > 0) rt::FileClose(b);
        rt::FileClose(a);
    }
    // A second opener's own lock counts too: a shared writer is open, so a
    // write-locking open is refused.
    int shared = rt::FileOpen("l.txt", FileMode::StreamMode, FileAccess::Write, FileLock::Shared);
    EXPECT_EQ(rt::FileOpen("l.txt", FileMode::StreamMode, FileAccess::Read, FileLock::LockWrite), -1);
    rt::FileClose(shared);
    int again = rt::FileOpen("l.txt", FileMode::StreamMode, FileAccess::Write, FileLock::LockWrite);
    EXPECT_GT(again, 0);
    rt::FileClose(again);
}

// A kept-open appender gives what an open, a write and a close per text
// give: each text on disk at once, the file found again after it was
// deleted or replaced, the locks of file numbers honoured, and a reader
// never finding the file held between texts.
TEST_F(Files, AppendLogWritesAsAnOpenWriteAndClosePerTextWould) {
    rt::AppendLog log;
    EXPECT_EQ(log.append("log.txt", "中文"), 1);
    EXPECT_EQ(dir.read("log.txt"), "中文\r\n");
    EXPECT_EQ(log.append("log.txt", ""), 1);
    EXPECT_EQ(dir.read("log.txt"), "中文\r\n\r\n");

    // Between texts the file is not held: an exclusive reader and a
    // write-locking writer open it.
    int reader = rt::FileOpen("log.txt", FileMode::StreamMode, FileAccess::Read, FileLock::LockReadWrite);
    EXPECT_GT(reader, 0);
    rt::FileClose(reader);
    int writer = rt::FileOpen("log.txt", FileMode::LineMode, FileAccess::Write, FileLock::LockWrite);
    ASSERT_GT(writer, 0);
    EXPECT_EQ(log.append("log.txt", "refused"), -1); // the writer's lock holds
    rt::FileWrite(writer, "by number");
    rt::FileClose(writer);
    EXPECT_EQ(log.append("log.txt", "after"), 1);
    EXPECT_EQ(dir.read("log.txt"), "中文\r\n\r\nby number\r\nafter\r\n");

    // Deleted, replaced by another file renamed over it, emptied in place:
    // the text goes where the name leads.
    std::filesystem::remove(dir.native() / "log.txt");
    EXPECT_EQ(log.append("log.txt", "new"), 1);
    EXPECT_EQ(dir.read("log.txt"), "new\r\n");
    dir.write("other.txt", "other\r\n");
    std::filesystem::rename(dir.native() / "other.txt", dir.native() / "log.txt");
    EXPECT_EQ(log.append("log.txt", "next"), 1);
    EXPECT_EQ(dir.read("log.txt"), "other\r\nnext\r\n");
    dir.write("log.txt", "");
    EXPECT_EQ(log.append("log.txt", "x"), 1);
    EXPECT_EQ(dir.read("log.txt"), "x\r\n");

    // Another name lets the first go; a missing folder loses the text.
    EXPECT_EQ(log.append("day2.txt", std::string(40000, 'y')), 1);
    EXPECT_EQ(rt::FileLength("day2.txt"), 32765 + 2);
    EXPECT_EQ(log.append("nofolder\\x.txt", "lost"), -1);
    EXPECT_FALSE(dir.exists("nofolder"));
}

TEST_F(Files, MoveDeleteAndFolders) {
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    EXPECT_EQ(rt::FileMove("a.txt", "b.txt"), -2); // the target exists
    EXPECT_EQ(dir.read("b.txt"), "b");
    EXPECT_EQ(rt::FileMove("none.txt", "c.txt"), -1);
    EXPECT_EQ(rt::FileMove("a.txt", "c.txt"), 1);
    EXPECT_FALSE(rt::FileExists("a.txt"));
    EXPECT_TRUE(rt::FileExists("c.txt"));

    EXPECT_EQ(rt::CreateDirectory("update"), 1);
    EXPECT_EQ(rt::CreateDirectory("update"), -1); // already there
    EXPECT_EQ(rt::CreateDirectory("x\\y"), -1);   // one level only
    EXPECT_TRUE(rt::DirectoryExists("update"));
    EXPECT_FALSE(rt::FileExists("update"));
    EXPECT_EQ(rt::FileMove("c.txt", "update\\c.txt"), 1);
    EXPECT_EQ(dir.read("update/c.txt"), "a");

    EXPECT_TRUE(rt::FileDelete("b.txt"));
    EXPECT_FALSE(rt::FileDelete("b.txt"));
    EXPECT_FALSE(rt::FileDelete("update")); // folders are not files
}

TEST_F(Files, ProgramPathsReachTheirNativeFiles) {
    // 81 5C is one character whose trail byte is the "\" byte.
    const std::string folder = "\x81\x5C"
                               "日志";
    ASSERT_EQ(rt::gbk_to_utf8(folder).find("\xEF\xBF\xBD"), std::string::npos);
    ASSERT_EQ(rt::CreateDirectory(folder), 1);
    EXPECT_TRUE(dir.exists(rt::gbk_to_utf8(folder)));
    int f = rt::FileOpen(dir.program() + "\\" + folder + "\\" + "记录.TXT", FileMode::StreamMode, FileAccess::Write,
                         FileLock::LockWrite, WriteMode::Replace);
    ASSERT_GT(f, 0);
    rt::FileClose(f);
    dir.write(rt::gbk_to_utf8(folder) + "/2024-03-07.txt", "");
    dir.write(rt::gbk_to_utf8(folder) + "/notes.md", "");
    dir.write(rt::gbk_to_utf8(folder) + "/sub.txt/inner.txt", ""); // a folder named like a match

    EXPECT_EQ(rt::DirList(folder + "\\*.txt"),
              (std::vector<std::string>{"2024-03-07.txt", "记录.TXT"})); // letters without regard to case
    EXPECT_EQ(rt::DirList(folder + "\\????"
                                   "-03-0?.txt"),
              (std::vector<std::string>{"2024-03-07.txt"}));
    EXPECT_EQ(rt::DirList(folder + "\\??.txt"), (std::vector<std::string>{"记录.TXT"})); // "?" is a character
    EXPECT_TRUE(rt::DirList("nothere\\*.txt").empty());
}

// What ReplaceFile does with the file already there. Tests run as root,
// which the system lets write anything: a file is read-only here by its
// mode bits alone, and a folder takes no new file when the new file's name
// (the old one and a suffix) is too long, as a read-only folder does for
// everyone else.
TEST_F(Files, ReplaceFileRefusesReadOnlyFilesAndWritesInPlaceWhereNoNewFileCanBeMade) {
    namespace fs = std::filesystem;
    const auto replace = [](const fs::path& file, const std::string& text) {
        return rt::ReplaceFile(file.string(), [&](const rt::FileSink& put) { return put(text.data(), text.size()); });
    };
    const auto inode = [](const fs::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const fs::path plain = dir.native() / "plain.txt", linked = dir.native() / "linked.txt";
    const fs::path long_name = dir.native() / std::string(250, 'n');
    dir.write("plain.txt", "old");
    fs::create_hard_link(plain, linked);
    dir.write(long_name.filename().string(), "old and long");
    fs::create_hard_link(long_name, dir.native() / "long_link.txt");

    // Read-only for everyone: refused, left as it was.
    fs::permissions(plain, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(rt::Replaced::not_opened, replace(plain, "new"));
    EXPECT_EQ("old", dir.read("plain.txt"));
    fs::permissions(plain, fs::perms::owner_write, fs::perm_options::add);

    // Replaced by a new file: the other name keeps the old text.
    const auto before = inode(plain);
    EXPECT_EQ(rt::Replaced::done, replace(plain, "new"));
    EXPECT_EQ("new", dir.read("plain.txt"));
    EXPECT_NE(before, inode(plain));
    EXPECT_EQ("old", dir.read("linked.txt"));

    // No new file beside it: written in place, a longer text cut to the new one.
    const auto long_before = inode(long_name);
    EXPECT_EQ(rt::Replaced::done, replace(long_name, "new"));
    EXPECT_EQ("new", dir.read(long_name.filename().string()));
    EXPECT_EQ(long_before, inode(long_name));
    EXPECT_EQ("new", dir.read("long_link.txt"));
    fs::permissions(long_name, fs::perms::owner_read);
    EXPECT_EQ(rt::Replaced::not_opened, replace(long_name, "again"));
    EXPECT_EQ("new", dir.read("long_link.txt"));
    // A file that is not there yet cannot be made that way.
    EXPECT_EQ(rt::Replaced::not_opened, replace(dir.native() / std::string(251, 'm'), "x"));
    EXPECT_FALSE(fs::exists(dir.native() / std::string(251, 'm')));

    // Where the system holds folder permissions against the process, a
    // read-only folder works as the long name does.
    if (::geteuid() != 0) {
        fs::create_directory(dir.native() / "locked");
        dir.write("locked/in.txt", "old");
        fs::permissions(dir.native() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(rt::Replaced::done, replace(dir.native() / "locked" / "in.txt", "new"));
        EXPECT_EQ("new", dir.read("locked/in.txt"));
        fs::permissions(dir.native() / "locked", fs::perms::owner_all);
    }
}

} // namespace

TEST_F(Files, DrawFreeNumberSkipsEveryTakenNameAndEndsOnlyWhenNoneIsFree) {
    // Two names a number: n.zip and n in the folder "u".
    ASSERT_EQ(rt::CreateDirectory("u"), 1);
    auto names = [](std::int32_t n) {
        return std::vector<std::string>{"u\\" + std::to_string(n) + ".zip", "u\\" + std::to_string(n)};
    };
    dir.write("u/1.zip", "a file");
    ASSERT_EQ(rt::CreateDirectory("u\\2"), 1);
    std::filesystem::create_symlink(dir.native() / "nowhere", dir.native() / "u" / "3.zip");
    struct {
        const char* name;
        std::vector<std::int32_t> draws;
        std::vector<std::string> reserved;
        std::optional<std::int32_t> drawn;
    } cases[] = {
        {"a free draw", {5}, {}, 5},
        {"a file, a folder, a dangling link, a reserved name: drawn again", {1, 2, 3, 4, 5}, {"u\\4"}, 5},
        // The scripted draws then answer 1 for ever: the numbers after it are tried.
        {"draws that keep meeting a taken name", {}, {}, 4},
        {"every number taken", {}, {"u\\4", "u\\5"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScriptedRandom random(c.draws);
        EXPECT_EQ(rt::DrawFreeNumber(5, names, c.reserved), c.drawn);
    }
    EXPECT_EQ(dir.read("u/1.zip"), "a file");
}

// In a folder another user may write, that user links the names the client
// writes (the day log, update.txt, the downloaded archive, the extracted
// client, the INI's lock) to a file of the clerk's: no writer writes
// through such a link, and the clerk's file stays as it was. A link the
// clerk made is still written through, as before.
TEST_F(Files, NoWriterWritesThroughALinkAnotherUserMade) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    fs::create_directory(dir.native() / "shared");
    const std::string shared = (dir.native() / "shared").string();
    ASSERT_EQ(::chmod(shared.c_str(), 02777), 0);
    const auto write_text = [](const std::string& name, WriteMode how) {
        const int f = rt::FileOpen(name, FileMode::StreamMode, FileAccess::Write, FileLock::LockWrite, how);
        const bool written = f > 0 && rt::FileWrite(f, "theirs") == 6;
        if (f > 0) rt::FileClose(f);
        return written;
    };
    struct Writer {
        const char* what;
        const char* name; // in shared/
        std::function<bool(const std::string& name)> write;
    };
    const Writer writers[] = {
        {"update.txt and the archive (replaced)", "update.txt",
         [&](const std::string& n) { return write_text(n, WriteMode::Replace); }},
        {"a file appended to", "notes.txt", [&](const std::string& n) { return write_text(n, WriteMode::Append); }},
        {"the day log", "day.txt",
         [](const std::string& n) {
             rt::AppendLog log;
             return log.append(n, "theirs") == 1;
         }},
        {"the extracted client", "velotra_1",
         [](const std::string& n) {
             return rt::ReplaceFile(rt::native_path(n), [](const rt::FileSink& put) { return put("theirs", 6); }) ==
                    rt::Replaced::done;
         }},
        {"the INI's lock", ".velotra.ini.lock",
         [](const std::string&) { return rt::SetProfileString("shared\\velotra.ini", "cfg", "k", "v") == 1; }},
    };
    for (const Writer& w : writers) {
        for (const bool theirs : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (theirs ? ", their link" : ", the clerk's link"));
            dir.write("clerk.txt", "mine");
            const fs::path link = dir.native() / "shared" / w.name;
            fs::remove(link);
            fs::remove(dir.native() / "shared" / "velotra.ini");
            fs::create_symlink(dir.native() / "clerk.txt", link);
            if (theirs) {
                ASSERT_EQ(::lchown(link.c_str(), testing_support::other_user, testing_support::other_group), 0);
            }
            const bool written = w.write(std::string("shared\\") + w.name);
            // The clerk's file is never written through another's link; the
            // lock is never followed, whoever made it.
            const bool through_link =
                !theirs && std::string(w.name) != ".velotra.ini.lock" && std::string(w.name) != "velotra_1";
            if (through_link) {
                EXPECT_TRUE(written);
                EXPECT_NE(dir.read("clerk.txt"), "mine");
            } else {
                EXPECT_EQ(dir.read("clerk.txt"), "mine");
            }
            fs::remove(link);
        }
    }
}
