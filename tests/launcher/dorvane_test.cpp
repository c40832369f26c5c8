#include "launcher/dorvane.h"

#include "runtime/gbk.h"
#include "runtime/path.h"
#include "tests/support/in_child.h"
#include "tests/support/scripted.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RecordedBoxes;
using testing_support::TempProgramFolder;

// The default client name: velotra plus the platform's executable suffix. The cases below also
// build INI text and expected paths from it.
const std::string client = std::string("velotra") + rt::exe_suffix;

// A uniquely named folder under the system temp directory, removed with everything in it when the
// object goes out of scope.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "dorvane-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, which is why it gets tmpl.data(); on
        // failure there is no folder to use, so the constructor throws.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    ~TempDir() {
        // The error_code overload keeps remove_all from throwing inside a destructor; a folder
        // that can't be removed is simply left behind.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

// Switches the process's current directory for one scope and switches back in the destructor, so a
// failing expectation can't leave later tests in the wrong folder.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

enum class Kind { stand_in, no_exec, not_a_program, folder };

// A stand-in client records its arguments in "<its path>.ran". It writes a
// temporary file and renames it, so a reader never sees half a record.
const char* const stand_in_script = "#!/bin/sh\n"
                                    "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.tmp\"\n"
                                    "mv \"$0.tmp\" \"$0.ran\"\n";

// Turns a GBK name with "\" between folders into a native path: "sub\velotra_815" becomes
// dir/sub/velotra_815, and a Chinese name is re-encoded as UTF-8.
fs::path file_in(const fs::path& dir, const std::string& gbk_name) {
    std::string name = rt::gbk_to_utf8(gbk_name);
    for (char& c : name)
        if (c == '\\') c = '/';
    return dir / name;
}

// Creates the file's parent folders first, so nested names work. Permissions are set outright to
// owner read and write, plus owner execute unless kind is no_exec.
fs::path put(const fs::path& dir, const std::string& gbk_name, Kind kind, const std::string& script = stand_in_script) {
    fs::path p = file_in(dir, gbk_name);
    fs::create_directories(p.parent_path());
    if (kind == Kind::folder) {
        fs::create_directory(p);
        return p;
    }
    // The temporary ofstream is closed at the end of this statement, so the content is fully
    // written before permissions change.
    std::ofstream(p, std::ios::binary) << (kind == Kind::not_a_program ? std::string("\x01\x02 not a program\n")
                                                                       : script);
    auto perms = fs::perms::owner_read | fs::perms::owner_write;
    if (kind != Kind::no_exec) perms |= fs::perms::owner_exec;
    fs::permissions(p, perms);
    return p;
}

fs::path record_of(const fs::path& p) { return p.string() + ".ran"; }

std::optional<std::string> wait_for(const fs::path& p, std::chrono::milliseconds limit = 60s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (fs::exists(p)) {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str();
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// ---- the helpers the launcher carries ---------------------------------------

TEST(DorvaneStrings, LastPosition) {
    // pub_lastpos gives the 1-based start of the last match, 0 when the text is absent or the
    // source is empty, and null when either argument is null. "aaa" with "aa" gives 2, because the
    // matches overlap.
    dorvane app;
    struct {
        rt::nstring source, text;
        rt::nlong expected;
    } cases[] = {
        {"a\\b\\c", "\\", 4},       {"C:\\a\\b.exe", "\\", 5},    {"abc", "\\", 0}, {"", "\\", 0}, {"aaa", "aa", 2},
        {rt::null, "\\", rt::null}, {"a\\b", rt::null, rt::null},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, app.pub_lastpos(c.source, c.text)) << rt::or_empty(c.source);
}

// pub_f_xsubs returns the p-th field, counted from 1. Field 0, a field past the end, an empty
// field, a null string or a null separator all give "".
TEST(DorvaneStrings, Field) {
    dorvane app;
    struct {
        rt::nstring s;
        std::optional<char> c;
        int p;
        std::string expected;
    } cases[] = {
        {"a,b,c", ',', 2, "b"}, {"a,b,c", ',', 3, "c"},       {"a,b,c", ',', 4, ""}, {"a,b,c", ',', 0, ""},
        {"abc", ',', 1, "abc"}, {",x", ',', 1, ""},           {"a,,b", ',', 2, ""},  {"a,", ',', 2, ""},
        {rt::null, ',', 1, ""}, {"a,b", std::nullopt, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, app.pub_f_xsubs(c.s, c.c, c.p)) << rt::or_empty(c.s) << " field " << c.p;
}

// ---- which file the launcher starts, in-process -----------------------------

enum class Where { app, cwd, elsewhere };

struct File {
    Where where;
    std::string name; // GBK, "\" between folders
    Kind kind = Kind::stand_in;
};

// One launch scenario. files are placed before the launcher opens, cwd is the current directory
// during open(), and started names the file whose record must appear.
struct Case {
    const char* what;
    rt::nstring ini; // null: no velotra.ini; "{elsewhere}" stands for a third folder
    std::vector<File> files;
    Where cwd;
    std::optional<File> started; // none: the box
};

// The relative-path, case, trailing-blank, no_exec, not-a-program and folder cases expect the box.
// A relative run value is looked up in the current directory but not beside the launcher, the name
// must match case exactly, and a trailing blank is kept.
const Case cases[] = {
    {"no INI", rt::null, {{Where::app, client}}, Where::cwd, File{Where::app, client}},
    {"empty run", "[cfg]\nrun=\n", {{Where::app, client}}, Where::cwd, File{Where::app, client}},
    {"INI without the key", "[cfg]\nappname=x\n", {{Where::app, client}}, Where::cwd, File{Where::app, client}},
    {"default name from the launcher's folder",
     "[cfg]\nrun=" + client + "\n",
     {{Where::app, client}, {Where::cwd, client}},
     Where::cwd,
     File{Where::app, client}},
    {"bare name in the current directory",
     "[cfg]\nrun=velotra_815\n",
     {{Where::app, "velotra_815"}, {Where::cwd, "velotra_815"}},
     Where::cwd,
     File{Where::cwd, "velotra_815"}},
    {"bare name beside the launcher",
     "[cfg]\nrun=velotra_815\n",
     {{Where::app, "velotra_815"}},
     Where::cwd,
     File{Where::app, "velotra_815"}},
    {"Chinese bare name",
     "[cfg]\nrun=客户端815\n",
     {{Where::app, "客户端815"}},
     Where::cwd,
     File{Where::app, "客户端815"}},
    {"absolute path",
     "[cfg]\nrun={elsewhere}\\velotra_9\n",
     {{Where::elsewhere, "velotra_9"}},
     Where::cwd,
     File{Where::elsewhere, "velotra_9"}},
    {"relative path in the current directory",
     "[cfg]\nrun=sub\\velotra_815\n",
     {{Where::cwd, "sub\\velotra_815"}},
     Where::cwd,
     File{Where::cwd, "sub\\velotra_815"}},
    {"relative path not beside the launcher",
     "[cfg]\nrun=sub\\velotra_815\n",
     {{Where::app, "sub\\velotra_815"}},
     Where::cwd,
     std::nullopt},
    {"name differing in case",
     "[cfg]\nrun=VELOTRA" + std::string(rt::exe_suffix) + "\n",
     {{Where::app, client}},
     Where::app,
     std::nullopt},
    {"name with a trailing blank",
     "[cfg]\nrun=velotra_815 \n",
     {{Where::app, "velotra_815"}},
     Where::app,
     std::nullopt},
    {"missing default client", rt::null, {}, Where::app, std::nullopt},
    {"missing named file", "[cfg]\nrun=velotra_815\n", {{Where::app, client}}, Where::app, std::nullopt},
    {"no execute permission",
     "[cfg]\nrun=velotra_815\n",
     {{Where::app, "velotra_815", Kind::no_exec}},
     Where::cwd,
     std::nullopt},
    {"not a program",
     "[cfg]\nrun=velotra_815\n",
     {{Where::app, "velotra_815", Kind::not_a_program}},
     Where::cwd,
     std::nullopt},
    {"a folder", "[cfg]\nrun=velotra_815\n", {{Where::app, "velotra_815", Kind::folder}}, Where::app, std::nullopt},
};

// Lets gtest print a Case by its description, not by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class DorvaneOpen : public ::testing::TestWithParam<Case> {};

TEST_P(DorvaneOpen, StartsTheNamedClientOrShowsTheBox) {
    const Case& c = GetParam();
    TempProgramFolder app;
    TempDir cwd, elsewhere;
    // Maps a Where to its folder. The program folder comes from TempProgramFolder, the others from
    // TempDir.
    auto dir = [&](Where w) -> const fs::path& {
        return w == Where::app ? app.native() : w == Where::cwd ? cwd.path() : elsewhere.path();
    };
    if (c.ini) {
        std::string ini = *c.ini;
        // 11 is the length of "{elsewhere}". The placeholder becomes the third folder written as a
        // program path.
        if (auto at = ini.find("{elsewhere}"); at != std::string::npos)
            ini.replace(at, 11, rt::program_path(elsewhere.path().string()));
        app.write("velotra.ini", ini);
    }
    std::vector<fs::path> placed;
    // Every placed file is kept, so the end of the test can check that no other one ran.
    for (const File& f : c.files) placed.push_back(put(dir(f.where), f.name, f.kind));

    RecordedBoxes boxes;
    {
        // The inner block ends the current-directory change, and ends the launcher, before the
        // test waits for records.
        CurrentDirectory in(dir(c.cwd));
        dorvane launcher;
        launcher.open("ignored");
        // appdir and the INI path come from the program folder, whatever the current directory is.
        EXPECT_EQ(app.program(), launcher.appdir);
        EXPECT_EQ(app.program() + "\\velotra.ini", launcher.is_appinifile);
    }

    if (c.started) {
        fs::path expected = file_in(dir(c.started->where), c.started->name);
        // "0\n" is the record of a start with no arguments.
        EXPECT_EQ(std::optional<std::string>("0\n"), wait_for(record_of(expected)));
        EXPECT_TRUE(boxes.shown().empty());
    } else {
        // Each refusal in this table shows exactly one information box with an OK button.
        ASSERT_EQ(1u, boxes.shown().size());
        const auto& box = boxes.shown()[0];
        EXPECT_EQ("提示", box.title);
        EXPECT_EQ("无效文件,请确保程序文件完整性!", box.text);
        EXPECT_EQ(rt::Icon::Information, box.icon);
        EXPECT_EQ(rt::Buttons::OK, box.buttons);
    }
    // Only the expected client ran, and it ran once.
    for (const fs::path& p : placed) {
        // Only the started file may leave a record; a stray record on any other placed file fails
        // the test.
        bool is_started = c.started && p == file_in(dir(c.started->where), c.started->name);
        if (!is_started) {
            EXPECT_FALSE(fs::exists(record_of(p))) << p;
        }
    }
}

// gtest allows only letters, digits and underscores in test names, so every other character of
// what becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, DorvaneOpen, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A launcher named in [cfg] run would start itself, which starts itself
// again, without end: it refuses its own executable, by any name or link.
TEST(DorvaneItself, RefusesToStartItsOwnExecutable) {
    // Should a copy of this test program start by mistake, it runs no test.
    const char* filter = std::getenv("GTEST_FILTER");
    // The launcher under test runs in this test program, so the client it would start is this same
    // binary. A GTEST_FILTER of "-*" makes such a copy run no test; the old value is put back at
    // the end.
    const std::optional<std::string> previous = filter ? std::optional<std::string>(filter) : std::nullopt;
    ::setenv("GTEST_FILTER", "-*", 1);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    TempProgramFolder app;
    // A link in the program folder gives the same executable a second name.
    fs::create_symlink(self, app.native() / "linked_launcher");
    // Tried once by absolute program path and once by the bare link name; both must end in the one
    // box.
    for (const std::string& run : {rt::program_path(self.string()), std::string("linked_launcher")}) {
        SCOPED_TRACE(run);
        app.write("velotra.ini", "[cfg]\r\nrun=" + run + "\r\n");
        RecordedBoxes boxes;
        CurrentDirectory in(app.native());
        dorvane launcher;
        launcher.open("");
        ASSERT_EQ(1u, boxes.shown().size());
        EXPECT_EQ("无效文件,请确保程序文件完整性!", boxes.shown()[0].text);
    }
    if (previous) ::setenv("GTEST_FILTER", previous->c_str(), 1);
    else ::unsetenv("GTEST_FILTER");
}

// ---- whose program the launcher starts ----------------------------------------

// The clerk (nobody here) starts the launcher: it starts the program, which
// leaves `ran`, and shows no box; or it starts nothing and its one box
// names `chosen`, the file another user could change.
void expect_clerks_launcher(bool starts, const fs::path& chosen, const fs::path& ran) {
    // The expected refusal is GBK text with CRLF line breaks, and it names the chosen file
    // converted to GBK.
    const std::string refusal = "程序未启动,其他用户可以更改此文件:\r\n" + rt::utf8_to_gbk(chosen.string()) +
                                "\r\n请让管理员检查该文件及其文件夹的所有者和写入权限。";
    // The check runs in a child process under the other user and group, and the test expects 0
    // from that child.
    const int as_clerk = testing_support::run_in_child(
        30,
        [&] {
            RecordedBoxes boxes;
            dorvane launcher;
            launcher.open("");
            if (starts) return boxes.shown().empty();
            return boxes.shown().size() == 1 && boxes.shown()[0].text == refusal && boxes.shown()[0].title == "提示";
        },
        testing_support::other_user, testing_support::other_group);
    EXPECT_EQ(as_clerk, 0) << "the box was not as expected";
    if (starts) {
        EXPECT_TRUE(wait_for(ran, 30s)) << "did not start";
    } else {
        // For a refusal, waits 200ms so that a wrongly started program has time to leave its
        // record.
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(fs::exists(ran)) << "started";
    }
}

// The clerk (nobody here) starts the launcher of a program folder whose
// [cfg] run names a program that root, the clerk or another user owns, in
// folders of theirs: only a program no other user could have chosen starts.
// Another user may choose a program that is theirs, that they may write, or
// that they may replace in a folder on its way; a link is followed to what
// it names, which is what counts.
TEST(DorvaneTrust, AProgramAnotherUserCouldChooseNeverStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
    // 4242 serves as the uid and gid of another user that owns nothing else here.
    constexpr uid_t root = 0, clerk = testing_support::other_user, other = 4242;
    constexpr gid_t clerks_group = testing_support::other_group;
    struct Owned {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    // A group-writable folder passes when it is sticky (01775) but fails as setgid only (02775). A
    // program anyone may write (0757) fails even though the clerk owns it.
    const struct {
        const char* what;
        Owned above, folder, program;
        bool through_link, starts;
    } cases[] = {
        {"root's program", {root, 0, 0755}, {root, 0, 0755}, {root, 0, 0755}, false, true},
        {"the clerk's own program", {root, 0, 0755}, {root, 0, 0755}, {clerk, clerks_group, 0755}, false, true},
        {"the clerk's own folder",
         {root, 0, 0755},
         {clerk, clerks_group, 0755},
         {clerk, clerks_group, 0700},
         false,
         true},
        {"a sticky folder the group may write", {root, 0, 0755}, {root, other, 01775}, {root, 0, 0755}, false, true},
        {"a link another user made to root's program", {root, 0, 0755}, {root, 0, 0755}, {root, 0, 0755}, true, true},
        {"another user's program", {root, 0, 0755}, {root, 0, 0755}, {other, other, 0755}, false, false},
        {"a program the group may write", {root, 0, 0755}, {root, 0, 0755}, {root, other, 0775}, false, false},
        {"a program anyone may write", {root, 0, 0755}, {root, 0, 0755}, {clerk, clerks_group, 0757}, false, false},
        {"another user's folder", {root, 0, 0755}, {other, other, 0755}, {root, 0, 0755}, false, false},
        {"a folder the group may write", {root, 0, 0755}, {root, other, 02775}, {root, 0, 0755}, false, false},
        {"a folder above that the group may write",
         {root, other, 0775},
         {root, 0, 0755},
         {root, 0, 0755},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder app;
        TempDir base;
        // The layout is base/above/folder/velotra_7, so the test can give the program, its folder
        // and the folder above separate owners and modes.
        const fs::path records = base.path() / "records", above = base.path() / "above", folder = above / "folder",
                       program = folder / "velotra_7";
        fs::create_directories(folder);
        fs::create_directory(records);
        // The program leaves its record by writing "ran" into records.
        std::ofstream(program, std::ios::binary) << "#!/bin/sh\necho ran > " << (records / "ran").string() << "\n";
        const auto own = [](const fs::path& p, const Owned& o) {
            ASSERT_EQ(::chown(p.c_str(), o.uid, o.gid), 0) << p;
            ASSERT_EQ(::chmod(p.c_str(), o.mode), 0) << p;
        };
        own(program, c.program);
        own(folder, c.folder);
        own(above, c.above);
        // records is world-writable, so a program started by the clerk can write its record there.
        ASSERT_EQ(::chmod(records.c_str(), 0777), 0);
        // The program folder and base must let the clerk read and pass through them.
        for (const fs::path& p : {app.native(), base.path()}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
        // The link sits in a folder another user owns, and lchown gives that user the link itself
        // rather than its target.
        if (c.through_link) {
            // In a folder of another user, who may point it anywhere.
            fs::create_directories(base.path() / "theirs");
            fs::create_symlink(program, base.path() / "theirs" / "link");
            own(base.path() / "theirs", {other, other, 0755});
            ASSERT_EQ(::lchown((base.path() / "theirs" / "link").c_str(), other, other), 0);
        }
        const fs::path run = c.through_link ? base.path() / "theirs" / "link" : program;
        app.write("velotra.ini", "[cfg]\r\nrun=" + rt::program_path(run.string()) + "\r\n");

        // The box must name the program, not the link, since the target is what is judged.
        expect_clerks_launcher(c.starts, program, records / "ran");
    }
}

// The name in [cfg] run chooses the program too: where another user may
// write velotra.ini, a root program outside the program folder (make, which
// runs the current folder's Makefile) is one they chose, and never starts;
// one in the program folder still does.
TEST(DorvaneTrust, AProgramOutsideTheFolderStartsOnlyWhenNoOtherUserNamedIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
    constexpr uid_t clerk = testing_support::other_user, other = 4242;
    const struct {
        const char* what;
        bool ini_others_may_write, program_in_folder, starts;
    } cases[] = {
        {"velotra.ini only root may write, a program elsewhere", false, false, true},
        {"velotra.ini another user may write, a program elsewhere", true, false, false},
        {"velotra.ini another user may write, a program in the folder", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder app;
        TempDir base;
        const fs::path records = base.path() / "records", elsewhere = base.path() / "elsewhere";
        fs::create_directories(elsewhere);
        fs::create_directory(records);
        ASSERT_EQ(::chmod(records.c_str(), 0777), 0);
        for (const fs::path& p : {app.native(), base.path(), elsewhere}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
        const fs::path program = (c.program_in_folder ? app.native() : elsewhere) / "velotra_7";
        std::ofstream(program, std::ios::binary) << "#!/bin/sh\necho ran > " << (records / "ran").string() << "\n";
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        app.write("velotra.ini", "[cfg]\r\nrun=" + rt::program_path(program.string()) + "\r\n");
        // The INI becomes owned by the clerk with group 4242 and mode 0664, so another user may
        // write it.
        const fs::path ini = app.native() / "velotra.ini";
        if (c.ini_others_may_write) {
            ASSERT_EQ(::chown(ini.c_str(), clerk, other), 0);
            ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
        }

        // In this test the refusal names velotra.ini, the file through which another user chose
        // the program.
        expect_clerks_launcher(c.starts, ini, records / "ran");
    }
}

// ---- the built program --------------------------------------------------------

// The programs are built into one folder, test programs included.
fs::path bin_dir() {
    // VELOTRA_BIN_DIR overrides; otherwise the folder of this test program is used.
    if (const char* bin = std::getenv("VELOTRA_BIN_DIR")) return bin;
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Copies the built launcher into the folder, as the two programs are delivered.
fs::path install_launcher(const fs::path& folder) {
    // The copy is named dorvane plus the platform's suffix and is taken from the file of that name
    // in bin_dir().
    fs::path target = folder / ("dorvane" + std::string(rt::exe_suffix));
    fs::copy_file(bin_dir() / target.filename(), target);
    return target;
}

// Runs a program in cwd and returns its exit code. It returns -1 when the program crashes or has
// not finished within 30s; in that case it is killed and reaped first.
int run(const fs::path& program, const fs::path& cwd, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(cwd.string()));
    p.start(QString::fromStdString(program.string()), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(DorvaneProgram, StartsTheClientWithoutPassingArgumentsOn) {
    struct {
        const char* what;
        rt::nstring ini;
        std::string client_name;
        bool in_elsewhere;
    } cases[] = {
        {"no INI", rt::null, client, false},
        {"default name", "[cfg]\nrun=" + client + "\n", client, false},
        {"bare name from another directory", "[cfg]\nrun=velotra_815\n", "velotra_815", false},
        {"absolute path", "[cfg]\nrun={elsewhere}\\velotra_9\n", "velotra_9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir app, cwd, elsewhere;
        fs::path launcher = install_launcher(app.path());
        if (c.ini) {
            std::string ini = *c.ini;
            if (auto at = ini.find("{elsewhere}"); at != std::string::npos)
                ini.replace(at, 11, rt::program_path(elsewhere.path().string()));
            std::ofstream(app.path() / "velotra.ini", std::ios::binary) << ini;
        }
        fs::path stand_in = put(c.in_elsewhere ? elsewhere.path() : app.path(), c.client_name, Kind::stand_in);

        // The launcher gets Qt's "-platform minimal" and then "a b" and "c" after "--"; the record
        // "0\n" shows none of them reached the client.
        EXPECT_EQ(0, run(launcher, cwd.path(), {"-platform", "minimal", "--", "a b", "c"}));
        EXPECT_EQ(std::optional<std::string>("0\n"), wait_for(record_of(stand_in)));
    }
}

TEST(DorvaneProgram, EndsWhileTheClientRunsOn) {
    TempDir app;
    fs::path launcher = install_launcher(app.path());
    // The stand-in waits until the test has seen the launcher end.
    fs::path stand_in = put(app.path(), client, Kind::stand_in,
                            "#!/bin/sh\n"
                            "touch \"$0.started\"\n"
                            "i=0; while [ ! -e \"$0.go\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                            "echo \"$#\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0.ran\"\n");

    // run() returns only after the launcher exits. At that point the client has started but has no
    // record yet, so the launcher ended while the client was still running.
    ASSERT_EQ(0, run(launcher, app.path(), {}));
    ASSERT_TRUE(wait_for(stand_in.string() + ".started"));
    EXPECT_FALSE(fs::exists(record_of(stand_in)));
    std::ofstream(stand_in.string() + ".go") << "";
    EXPECT_EQ(std::optional<std::string>("0\n"), wait_for(record_of(stand_in)));
}

} // namespace
