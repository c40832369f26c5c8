#include "runtime/profile.h"

#include "runtime/gbk.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/in_child.h"
#include "tests/support/memory_bound.h"
#include "tests/support/scripted.h"
#include "tests/support/tree_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Comments, blank lines, odd spacing, GBK values and CR LF line ends.
const std::string kIni = "; velotra settings\r\n"
                         "[cfg]\r\n"
                         "userid = 0001 \r\n"
                         "  Run\t=velotra\r\n"
                         "empty=\r\n"
                         "\r\n"
                         "[ Mobile ]\r\n"
                         "signature=澄渊达;岚舟汇\r\n"
                         "; a comment=with an equals sign\r\n"
                         "\r\n"
                         "[App_Env]\r\n"
                         "debug=0";

class Profile : public ::testing::Test {
protected:
    testing_support::TempProgramFolder dir;
    const std::string ini = "velotra.ini";
    void SetUp() override { dir.write(ini, kIni); }
    rt::nstring get(const char* section, const char* key) { return rt::ProfileString(ini, section, key, "DEF"); }
};

TEST_F(Profile, ReadsValuesExactlyAsStored) {
    struct Case {
        const char *section, *key;
        rt::nstring expected;
    } cases[] = {
        {"cfg", "userid", " 0001 "}, // spaces around the value stay
        {"CFG", "RUN", "velotra"},   // names without regard to case or blanks
        {"cfg", "empty", ""},        // "key=" is an empty value, not a missing one
        {"mobile", "signature", "澄渊达;岚舟汇"},
        {"App_Env", "debug", "0"}, // the last line has no line end
        {"cfg", "missing", "DEF"},
        {"nosection", "userid", "DEF"},
        {"mobile", "; a comment", "DEF"}, // a comment holds no key
        {"cfg", "signature", "DEF"},      // a key of another section
    };
    const rt::ProfileSections sections(kIni); // the same answers from a text read once
    for (const Case& c : cases) {
        EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "." << c.key;
        EXPECT_EQ(sections.get(c.section, c.key, "DEF"), c.expected) << c.section << "." << c.key;
    }
    EXPECT_EQ(rt::ProfileString("none.ini", "cfg", "run", "velotra"), "velotra");
    EXPECT_EQ(rt::ProfileString(ini, "cfg", "run", rt::null), rt::null);
    EXPECT_EQ(rt::ProfileString(rt::null, "cfg", "run", "x"), rt::null);
}

// A section named twice, a key named twice: the first key of that name in
// the file answers, whether the text is walked or read once into sections.
TEST_F(Profile, RepeatedSectionsAndKeysAnswerTheFirstKey) {
    const std::string text = "k=before any section\r\n[Tool:a]\r\nId=1\r\nId=2\r\n[tool:B]\r\nCaption=b\r\n"
                             "[ TOOL:A ]\r\nId=3\r\nCaption=a\r\n[Tool:b]\r\nCaption=b2\r\nPicture=p\r\n";
    const rt::ProfileSections sections(text);
    for (const auto& [section, key, expected] :
         std::vector<std::tuple<const char*, const char*, const char*>>{{"Tool:a", "Id", "1"},
                                                                        {"tool:a", "caption", "a"},
                                                                        {"Tool:b", "Caption", "b"},
                                                                        {"Tool:b", "Picture", "p"},
                                                                        {"", "k", "DEF"},
                                                                        {"Tool:c", "Id", "DEF"}}) {
        EXPECT_EQ(rt::ProfileStringText(text, section, key, "DEF"), expected) << section << "." << key;
        EXPECT_EQ(sections.get(section, key, "DEF"), expected) << section << "." << key;
    }
}

TEST_F(Profile, ReplacingChangesOnlyItsOneLine) {
    EXPECT_EQ(rt::SetProfileString(ini, "MOBILE", "Signature", "新;旧"), 1);
    std::string expected = kIni;
    expected.replace(expected.find("澄渊达;岚舟汇"), std::string("澄渊达;岚舟汇").size(), "新;旧");
    EXPECT_EQ(dir.read(ini), expected);

    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "  spaced  "), 1);
    EXPECT_EQ(get("cfg", "run"), "  spaced  ");
    EXPECT_NE(dir.read(ini).find("  Run\t=  spaced  \r\n"), std::string::npos); // the key keeps its spelling
}

TEST_F(Profile, AddsKeysAtTheEndOfTheirSectionAndSectionsAtTheEnd) {
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "windowpos", "1"), 1);
    EXPECT_EQ(rt::SetProfileString(ini, "App_Env", "trace", "1"), 1);
    EXPECT_EQ(rt::SetProfileString(ini, "local_var", "FilePos", "\\opt\\数据"), 1);
    std::string expected = kIni;
    expected.insert(expected.find("\r\n[ Mobile ]"), "windowpos=1\r\n"); // before the blank line
    expected += "\r\ntrace=1\r\n[local_var]\r\nFilePos=\\opt\\数据\r\n";
    EXPECT_EQ(dir.read(ini), expected);
    EXPECT_EQ(get("local_var", "filepos"), "\\opt\\数据");
}

TEST_F(Profile, CreatesAMissingFile) {
    EXPECT_EQ(rt::SetProfileString("new.ini", "cfg", "run", "velotra_7"), 1);
    EXPECT_EQ(dir.read("new.ini"), "[cfg]\r\nrun=velotra_7\r\n");
    EXPECT_EQ(rt::SetProfileString("nofolder\\new.ini", "cfg", "run", "x"), -1);
}

TEST_F(Profile, RefusesWhatWouldCorruptTheFile) {
    struct Case {
        rt::nstring section, key, value;
    } cases[] = {
        {"cfg", "run", "a\r\nb"},
        {"cfg", "run", "a\nb"},
        {"cfg", "run", "a\r"},
        {"c]fg", "run", "x"},
        {"cfg", "r=un", "x"},
        {"", "run", "x"},
        {"cfg", "  ", "x"},
        {"cfg", "[run", "x"},
        {"cfg", "run", rt::null},
        {rt::null, "run", "x"},
        {"cfg", "run", std::string("a\0b", 3)},
        {"cfg", std::string("r\0n", 3), "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::SetProfileString(ini, c.section, c.key, c.value), -1);
    EXPECT_EQ(dir.read(ini), kIni);
}

TEST_F(Profile, AReadOnlyFileIsNotWritten) {
    namespace fs = std::filesystem;
    const fs::path native = dir.native() / "velotra.ini";
    fs::permissions(native, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "b"), -1);
    EXPECT_EQ(dir.read(ini), kIni);
    EXPECT_EQ(fs::status(native).permissions() & fs::perms::owner_write, fs::perms::none);
    fs::permissions(native, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "b"), 1);
}

TEST_F(Profile, LineFeedFilesAreReadAndKeepTheirLineEnds) {
    dir.write(ini, "[cfg]\nrun=a\nx=1\n");
    EXPECT_EQ(get("cfg", "x"), "1");
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "b"), 1);
    EXPECT_EQ(dir.read(ini), "[cfg]\nrun=b\nx=1\n");
}

// Found by fuzz/profile_fuzz: a file whose last line ends in a lone CR,
// which reads as a line end. Adding after it must not glue the CR to that
// line's value, nor the new line to it.
TEST_F(Profile, ALastLineEndingInALoneCrKeepsItsValue) {
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Applicati/n", "<Logo", "[Application]\r\nVersion=0A\r\n[Applicati/n]\r\n<Logo=v\r\n"},
        {"Application", "Logo", "[Application]\r\nVersion=0A\r\nLogo=v\r\n"},
    };
    for (const Case& c : cases) {
        dir.write(ini, "[Application]\r\nVersion=0A\r");
        EXPECT_EQ(rt::SetProfileString(ini, c.section, c.key, "v"), 1);
        EXPECT_EQ(get("Application", "Version"), "0A") << c.section;
        EXPECT_EQ(get(c.section, c.key), "v") << c.section;
        EXPECT_EQ(dir.read(ini), c.expected) << c.section;
    }
}

// What the user may not write answers -1 and stays as it was; a link is
// written through to its target; the file keeps its mode.
TEST_F(Profile, WritesOnlyWhatTheUserMayWriteAndKeepsLinksAndModes) {
    namespace fs = std::filesystem;
    const fs::path file = dir.native() / ini;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), -1);
    EXPECT_EQ(dir.read(ini), kIni);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), 1);
    EXPECT_EQ(get("cfg", "run"), "x");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    dir.write("settings/real.ini", "[cfg]\r\nrun=a\r\n");
    fs::create_symlink("settings/real.ini", dir.native() / "linked.ini");
    EXPECT_EQ(rt::SetProfileString("linked.ini", "cfg", "run", "b"), 1);
    EXPECT_TRUE(fs::is_symlink(dir.native() / "linked.ini"));
    EXPECT_EQ(dir.read("settings/real.ini"), "[cfg]\r\nrun=b\r\n");
    EXPECT_FALSE(dir.exists("settings/.real.ini.lock")); // the lock stays beside the name written
    EXPECT_TRUE(dir.exists(".linked.ini.lock"));
}

// velotra.ini a link made by another user to a file of the clerk's (here
// home/.profile): the write is refused and the file, and its folder, left
// as they were, unless the link's owner owns the program folder too (who
// could replace velotra.ini anyway), as the kernel's protected_symlinks
// has it.
TEST_F(Profile, ALinkAnotherUserMadeIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    const std::string profile = "PATH=/usr/bin\n";
    dir.write("home/.profile", profile);
    fs::remove(dir.native() / ini);
    fs::create_symlink("home/.profile", dir.native() / ini);
    ASSERT_EQ(::lchown((dir.native() / ini).c_str(), testing_support::other_user, testing_support::other_group), 0);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), -1);
    EXPECT_EQ(dir.read("home/.profile"), profile);
    EXPECT_FALSE(dir.exists("home/..profile.lock"));
    EXPECT_TRUE(fs::is_symlink(dir.native() / ini));

    ASSERT_EQ(::chown(dir.native().c_str(), testing_support::other_user, testing_support::other_group), 0);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), 1);
    EXPECT_EQ(dir.read("home/.profile"), profile + "[cfg]\n" + "run=x\n");
    ASSERT_EQ(::chown(dir.native().c_str(), 0, 0), 0);
}

// velotra.ini a FIFO (no writer ever comes), a link to a device, or far
// larger than any INI file: a read answers the default and a write -1, at
// once, without holding the file, and a regular file stays as it was.
TEST_F(Profile, AnIniThatIsNoFileOrTooLargeIsNeitherWaitedForNorHeld) {
    namespace fs = std::filesystem;
    const auto untouchable = [&] {
        return rt::ProfileString(ini, "cfg", "run", "DEF") == "DEF" &&
               rt::SetProfileString(ini, "cfg", "run", "x") == -1;
    };
    fs::remove(dir.native() / ini);
    ASSERT_EQ(::mkfifo((dir.native() / ini).c_str(), 0644), 0);
    EXPECT_EQ(testing_support::run_in_child(10, untouchable), 0);
    fs::remove(dir.native() / ini);
    fs::create_symlink("/dev/zero", dir.native() / ini);
    EXPECT_EQ(testing_support::run_in_child(10, untouchable), 0);
    fs::remove(dir.native() / ini);

    // Just past the bound, a real section first; and 2 GiB that take no disk.
    std::string past = "[cfg]\r\nrun=velotra\r\n";
    past += std::string(rt::max_profile_bytes + 1 - past.size(), ';');
    dir.write(ini, past);
    EXPECT_TRUE(untouchable());
    EXPECT_EQ(fs::file_size(dir.native() / ini), rt::max_profile_bytes + 1);
    fs::resize_file(dir.native() / ini, std::uint64_t{2} << 30);
    EXPECT_EQ(testing_support::run_within_memory(32u << 20, untouchable), 0);
    EXPECT_EQ(fs::file_size(dir.native() / ini), std::uint64_t{2} << 30);
    dir.write(ini, past.substr(0, rt::max_profile_bytes));
    EXPECT_EQ(get("cfg", "run"), "velotra"); // one of the bound is read
}

// The lock file a FIFO that another user left (mode 0644, so that this
// user opens it for reading only, which waits for a writer): the write
// fails at once, for that user and for its owner alike.
TEST_F(Profile, ALockFileThatIsNoFileFailsTheWriteAtOnce) {
    const std::string lock_name = (dir.native() / ".velotra.ini.lock").string();
    ASSERT_EQ(::mkfifo(lock_name.c_str(), 0644), 0);
    const auto refused = [&] { return rt::SetProfileString(ini, "cfg", "run", "x") == -1; };
    EXPECT_EQ(testing_support::run_in_child(10, refused), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(chmod(dir.native().c_str(), 0777), 0);
        ASSERT_EQ(chmod((dir.native() / ini).c_str(), 0666), 0);
        const int other =
            testing_support::run_in_child(10, refused, testing_support::other_user, testing_support::other_group);
        EXPECT_EQ(other, 0);
    }
    EXPECT_EQ(dir.read(ini), kIni);
}

// A writable INI file in a folder that takes no new file beside it (here:
// a name too long for the new file's, as root writes any folder) is still
// written, in place.
TEST_F(Profile, AFileWhoseFolderTakesNoNewFileIsWrittenInPlace) {
    const std::string name = std::string(248, 'v') + ".ini";
    dir.write(name, kIni);
    EXPECT_EQ(rt::SetProfileString(name, "cfg", "run", "x"), 1);
    EXPECT_EQ(rt::ProfileString(name, "cfg", "run", "DEF"), "x");
    EXPECT_EQ(rt::ProfileString(name, "App_Env", "debug", "DEF"), "0");
}

// A write that fails half-way (here: the disk refuses bytes past a size)
// leaves the file whole, never cut.
TEST_F(Profile, AFailedWriteLeavesTheFileAsItWas) {
    std::string big = kIni + "\r\n[pad]\r\n";
    while (big.size() < 4000) big += "line=" + std::string(60, 'x') + "\r\n";
    dir.write(ini, big);
    int result = 0;
    ASSERT_TRUE(
        testing_support::with_file_size_limit(1000, [&] { result = rt::SetProfileString(ini, "cfg", "run", "x"); }));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(dir.read(ini), big);
    for (const auto& e : std::filesystem::directory_iterator(dir.native()))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// Temporary files left by writers that were killed, under this very
// process id, never block a write, and are left alone.
TEST_F(Profile, LeftoverTemporaryFilesNeverBlockAWrite) {
    const std::string native = (std::filesystem::path(dir.native()) / ini).string();
    std::vector<std::string> leftovers = leave_replacement_leftovers(native, 3, "[half");
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), 1);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "y"), 1);
    EXPECT_EQ(get("cfg", "run"), "y");
    std::vector<std::string> temps;
    for (const auto& e : std::filesystem::directory_iterator(dir.native()))
        if (e.path().filename().string().find(".part") != std::string::npos) temps.push_back(e.path().string());
    std::sort(temps.begin(), temps.end());
    std::sort(leftovers.begin(), leftovers.end());
    EXPECT_EQ(temps, leftovers);
    for (const auto& name : leftovers) EXPECT_EQ(dir.read(std::filesystem::path(name).filename().string()), "[half");
}

} // namespace

namespace {

// Sets the file's modification time back by `seconds`, as for a file that
// has stood unchanged for a while (its text may then be taken again
// without reading it).
void age(const std::filesystem::path& native, int seconds) {
    const auto t = std::filesystem::last_write_time(native);
    std::filesystem::last_write_time(native, t - std::chrono::seconds(seconds));
}

} // namespace

// The text of a file read before is reused only while the file is
// unchanged: every kind of change is seen by the next read.
TEST_F(Profile, AChangedFileIsReadAgain) {
    namespace fs = std::filesystem;
    const fs::path native = dir.native() / "velotra.ini";
    const std::string a = "[App_Env]\r\ndebug=0\r\n", b = "[App_Env]\r\ndebug=1\r\n";
    struct Case {
        const char* what;
        std::function<void()> change;
        rt::nstring expected;
    } cases[] = {
        {"same length, written in place", [&] { dir.write(ini, b); }, "1"},
        {"same length, in place, old time put back",
         [&] {
             const auto t = fs::last_write_time(native);
             dir.write(ini, b);
             fs::last_write_time(native, t);
         },
         "1"},
        {"written through SetProfileString", [&] { rt::SetProfileString(ini, "App_Env", "debug", "1"); }, "1"},
        {"removed", [&] { fs::remove(native); }, "DEF"},
        {"made unreadable", [&] { fs::permissions(native, fs::perms::owner_read, fs::perm_options::remove); },
         geteuid() == 0 ? rt::nstring("0") : rt::nstring("DEF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(ini, a);
        age(native, 60);
        // Sleep past the stamp margin for the ctime of the write above.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_EQ(get("App_Env", "debug"), "0");
        ASSERT_EQ(get("App_Env", "debug"), "0"); // the second read may come from memory
        c.change();
        EXPECT_EQ(get("App_Env", "debug"), c.expected);
        if (fs::exists(native)) fs::permissions(native, fs::perms::owner_read, fs::perm_options::add);
    }
}

// A descriptor of a few keys and then millions of empty lines is read key
// by key in the memory of its text, not of an entry per line: a file of
// half a million within the bound on INI files, a text of eight million.
TEST_F(Profile, MillionsOfEmptyLinesCostNoMemoryPerLine) {
    const auto descriptor = [](std::size_t bytes) {
        std::string text = "[update]\r\nFile=a.zip\r\n";
        const std::string last = "Execute=b.bin\r\n";
        text.reserve(bytes);
        while (text.size() + 2 + last.size() <= bytes) text += "\r\n";
        return text + last;
    };
    const std::string file = descriptor(rt::max_profile_bytes), text = descriptor(std::size_t{16} << 20);
    dir.write(ini, file);
    const int outcome = testing_support::run_within_memory(256u << 20, [&] {
        const bool file_ok = rt::ProfileString(ini, "update", "File", "x") == "a.zip" &&
                             rt::ProfileString(ini, "update", "Execute", "x") == "b.bin" &&
                             rt::ProfileString(ini, "update", "MD5", "") == "" &&
                             rt::ProfileString(ini, "update", "SHA1", "") == "" &&
                             rt::ProfileString(ini, "update", "CRC32", "") == "";
        return file_ok && rt::ProfileStringText(text, "UPDATE", "execute", "x") == "b.bin";
    });
    EXPECT_EQ(outcome, 0);
    // The key after the empty lines is found, and written in place.
    EXPECT_EQ(rt::SetProfileString(ini, "update", "Execute", "c.bin"), 1);
    EXPECT_EQ(get("update", "Execute"), "c.bin");
    EXPECT_EQ(dir.read(ini).size(), file.size());
}

namespace {

// UTF-8 (of characters below U+10000) as UTF-16, as an editor saves it.
std::string utf16(const std::string& utf8, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        unsigned c = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

} // namespace

// velotra.ini as an editor leaves it: its keys are found (the first section
// too), a write lands in the section the file has, and the file keeps its
// encoding, its mark and its line ends.
TEST_F(Profile, FilesSavedByEditorsAreReadAndKeepTheirForm) {
    const std::string sig = rt::gbk_to_utf8("澄渊达"), sig2 = rt::gbk_to_utf8("岚舟汇");
    // Each file holds [cfg] run=a first and [mobile] signature=澄渊达; each is
    // then given [cfg] userid=1, [mobile] signature=岚舟汇 and [new] k=v.
    const std::string crlf_before = "[cfg]\r\nrun=a\r\n[mobile]\r\nsignature=" + sig + "\r\n";
    const std::string crlf_after =
        "[cfg]\r\nrun=a\r\nuserid=1\r\n[mobile]\r\nsignature=" + sig2 + "\r\n[new]\r\nk=v\r\n";
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + crlf_before, "\xEF\xBB\xBF" + crlf_after},
        {"UTF-16 LE", utf16(crlf_before, false), utf16(crlf_after, false)},
        {"UTF-16 BE", utf16(crlf_before, true), utf16(crlf_after, true)},
        {"CR alone", rt::gbk_to_utf8("[cfg]\rrun=a\r[mobile]\rsignature=澄渊达"),
         rt::gbk_to_utf8("[cfg]\rrun=a\ruserid=1\r[mobile]\rsignature=岚舟汇\r[new]\rk=v\r")},
        {"LF alone", rt::gbk_to_utf8("[cfg]\nrun=a\n\n[mobile]\nsignature=澄渊达\n"),
         rt::gbk_to_utf8("[cfg]\nrun=a\nuserid=1\n\n[mobile]\nsignature=岚舟汇\n[new]\nk=v\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The GBK cases are written as UTF-8 above, for reading; the file is GBK.
        const bool gbk = c.before.substr(0, 3) != "\xEF\xBB\xBF" && c.before.find('\0') == std::string::npos;
        dir.write(ini, gbk ? rt::utf8_to_gbk(c.before) : c.before);
        EXPECT_EQ(get("cfg", "run"), "a");
        EXPECT_EQ(get("mobile", "signature"), "澄渊达");
        EXPECT_EQ(rt::ProfileSections(dir.read(ini)).get("mobile", "signature", "DEF"), "澄渊达");
        EXPECT_EQ(rt::SetProfileString(ini, "cfg", "userid", "1"), 1);
        EXPECT_EQ(rt::SetProfileString(ini, "mobile", "signature", "岚舟汇"), 1);
        EXPECT_EQ(rt::SetProfileString(ini, "new", "k", "v"), 1);
        EXPECT_EQ(dir.read(ini), gbk ? rt::utf8_to_gbk(c.after) : c.after);
        EXPECT_EQ(get("mobile", "signature"), "岚舟汇");
    }
}

// What no reading can make sense of is left as it is: a UTF-16 file cut at
// an odd byte holds no key and takes no write; a NUL ends what its line
// says, and a write of that key takes the rest of the line away.
TEST_F(Profile, BrokenUnicodeAndNulsAreNeverReadAsValues) {
    const std::string cut = utf16("[cfg]\r\nrun=a\r\n", false) + "x";
    dir.write(ini, cut);
    EXPECT_EQ(get("cfg", "run"), "DEF");
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "b"), -1);
    EXPECT_EQ(dir.read(ini), cut);

    const char with_nuls[] = "[cfg]\r\nrun=ab\0junk=1\r\nuserid=7\r\n[x\0]\r\n";
    const char written[] = "[cfg]\r\nrun=c\r\nuserid=7\r\n[x\0]\r\n";
    dir.write(ini, std::string(with_nuls, sizeof with_nuls - 1));
    EXPECT_EQ(get("cfg", "run"), "ab");
    EXPECT_EQ(get("cfg", "junk"), "DEF");
    EXPECT_EQ(get("cfg", "userid"), "7");
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "c"), 1);
    EXPECT_EQ(dir.read(ini), std::string(written, sizeof written - 1));
    // Found by fuzz/profile_fuzz: GBK that opens with a NUL stays GBK
    // whatever length a write gives it.
    dir.write(ini, std::string("\0x\r\n[cfg]\r\n", 11));
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "a"), 1);
    EXPECT_EQ(get("cfg", "run"), "a");
    EXPECT_EQ(dir.read(ini), std::string("\0x\r\n[cfg]\r\nrun=a\r\n", 18));
    // A character the file's encoding cannot take back is refused, not mangled.
    dir.write(ini, "\xEF\xBB\xBF[cfg]\r\n");
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "\x81"), -1);
    EXPECT_EQ(dir.read(ini), "\xEF\xBB\xBF[cfg]\r\n");
}

// The change is handed what the file holds under the lock and its answer is
// stored; a null answer leaves the file untouched.
TEST_F(Profile, AChangeIsMadeOnWhatTheFileHolds) {
    std::vector<rt::nstring> seen;
    auto append = [&](const char* item) {
        return [&seen, item](const rt::nstring& stored) -> rt::nstring {
            seen.push_back(stored);
            return stored ? *stored + ";" + item : std::string(item);
        };
    };
    EXPECT_EQ(rt::ChangeProfileString(ini, "mobile", "list", append("a")), 1);
    std::string text = dir.read(ini); // another program adds x meanwhile
    text.replace(text.find("list=a"), 6, "list=a;x");
    dir.write(ini, text);
    EXPECT_EQ(rt::ChangeProfileString(ini, "mobile", "list", append("b")), 1);
    EXPECT_EQ(rt::ChangeProfileString(ini, "Mobile", "Signature", append("c")), 1);
    EXPECT_EQ(seen, (std::vector<rt::nstring>{rt::null, "a;x", "澄渊达;岚舟汇"}));
    EXPECT_EQ(get("mobile", "list"), "a;x;b");
    EXPECT_EQ(get("mobile", "signature"), "澄渊达;岚舟汇;c");
    const std::string before = dir.read(ini);
    EXPECT_EQ(rt::ChangeProfileString(ini, "cfg", "run", [](const rt::nstring&) { return rt::nstring(rt::null); }), 1);
    EXPECT_EQ(rt::ChangeProfileString(ini, "cfg", "run", [](const rt::nstring&) { return rt::nstring("a\nb"); }), -1);
    EXPECT_EQ(dir.read(ini), before);
}

// Two clients of one program folder writing at once: every key of each is
// kept, and a list both add to holds the items of both.
TEST_F(Profile, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int writes = 300, every = 3; // a list item every third write
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    auto write_all = [&](const std::string& who) {
        char c;
        if (read(go[0], &c, 1) != 1) return writes;
        int failed = 0;
        for (int i = 0; i < writes; ++i) {
            failed += rt::SetProfileString(ini, "cfg", who + std::to_string(i), std::to_string(i)) != 1;
            if (i % every) continue;
            failed += rt::ChangeProfileString(ini, "mobile", "list", [&](const rt::nstring& stored) {
                          return rt::nstring(rt::or_empty(stored) + who + std::to_string(i) + ";");
                      }) != 1;
        }
        return failed;
    };
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(std::min(write_all("c"), 100));
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    const int failed = write_all("p");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(go[0]);
    close(go[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(failed, 0);
    int kept = 0;
    for (const char* who : {"p", "c"})
        for (int i = 0; i < writes; ++i) kept += get("cfg", (who + std::to_string(i)).c_str()) == std::to_string(i);
    EXPECT_EQ(kept, 2 * writes);
    const std::string list = rt::or_empty(get("mobile", "list"));
    EXPECT_EQ(std::count(list.begin(), list.end(), ';'), 2 * writes / every);
    EXPECT_EQ(get("cfg", "userid"), " 0001 "); // what was there before stays too
}

// A writer that keeps the lock makes a write fail, as any failed write,
// with the file as it was; once it lets go, writes go through again.
TEST_F(Profile, AWriteThatCannotHaveTheLockFails) {
    const std::string lock_name = (dir.native() / ".velotra.ini.lock").string();
    const int held = open(lock_name.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), -1);
    EXPECT_EQ(dir.read(ini), kIni);
    close(held);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "x"), 1);
    EXPECT_EQ(get("cfg", "run"), "x");
}

// Two clerks of one folder under two users: the lock file either of them made
// is the one lock of both. A new one is writable for every user whatever the
// umask, and one made before under the umask, which this user may not write,
// is still the lock: a write waits for the other user's and fails, rather
// than locking velotra.ini itself while the other holds the lock file.
TEST_F(Profile, ALockFileOfAnotherUserIsTheOneLock) {
    const std::string lock_name = (dir.native() / ".velotra.ini.lock").string();
    const mode_t umask_before = umask(022);
    EXPECT_EQ(rt::SetProfileString(ini, "cfg", "run", "parent"), 1);
    umask(umask_before);
    struct stat st {};
    ASSERT_EQ(stat(lock_name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    // The other user's lock file, made under the umask; as root writes any
    // file, the writer below runs as user nobody then.
    ASSERT_EQ(chmod(lock_name.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.native().c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir.native() / ini).c_str(), 0666), 0);
    enum : int { wrote = 10, refused, lock_writable, ini_closed, no_user };
    auto other_user_writes = [&] {
        const pid_t child = fork();
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(no_user);
            if (access((dir.native() / ini).c_str(), R_OK | W_OK) != 0) _exit(ini_closed);
            if (access(lock_name.c_str(), W_OK) == 0) _exit(lock_writable);
            _exit(rt::SetProfileString(ini, "cfg", "run", "other") == 1 ? wrote : refused);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };

    const int held = open(lock_name.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const int while_held = other_user_writes();
    if (while_held == ini_closed || while_held == no_user)
        GTEST_SKIP() << "the temporary folder is closed to user nobody";
    EXPECT_EQ(while_held, refused);
    EXPECT_EQ(get("cfg", "run"), "parent");
    close(held);
    EXPECT_EQ(other_user_writes(), wrote);
    EXPECT_EQ(get("cfg", "run"), "other");
}
