/*
 * Test doubles that each replace one runtime service with a scripted or recording Impl: message
 * boxes, clock, random numbers, tray, clipboard, file dialog and browser. Each owner installs its
 * Impl through the matching rt::set_ function in its constructor, keeps the service that was
 * replaced, and puts it back in its destructor, so doubles of one service nest when destroyed in
 * reverse order. Each Impl holds a reference to its owner and reads the owner's script or appends
 * to its record, so the owner must outlive any use of the service. TempProgramFolder likewise
 * points the runtime's program folder at a fresh temporary directory for its lifetime.
 */
#include "tests/support/scripted.h"

#include "runtime/path.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace testing_support {

class RecordedBoxes::Presenter final : public rt::MessageBoxPresenter {
public:
    explicit Presenter(RecordedBoxes& owner) : owner_(owner) {}
    int show(const std::string& title, const std::string& text, rt::Icon icon, rt::Buttons buttons,
             int default_button) override {
        // Every box is recorded before it is answered; once the scripted answers run out, each box
        // returns its own default_button.
        owner_.shown_.push_back({title, text, icon, buttons, default_button});
        if (owner_.answers_.empty()) return default_button;
        int a = owner_.answers_.front();
        owner_.answers_.pop_front();
        return a;
    }

private:
    RecordedBoxes& owner_;
};

RecordedBoxes::RecordedBoxes() : previous_(rt::set_message_boxes(std::make_unique<Presenter>(*this))) {}
RecordedBoxes::~RecordedBoxes() { rt::set_message_boxes(std::move(previous_)); }

class FixedClock::Impl final : public rt::Clock {
public:
    explicit Impl(FixedClock& owner) : owner_(owner) {}
    // Returns now_ as it stands at the moment of each call.
    rt::DateTime now() override { return owner_.now_; }

private:
    FixedClock& owner_;
};

FixedClock::FixedClock(rt::DateTime t) : now_(t), previous_(rt::set_clock(std::make_unique<Impl>(*this))) {}
FixedClock::~FixedClock() { rt::set_clock(std::move(previous_)); }

class ScriptedRandom::Impl final : public rt::Random {
public:
    explicit Impl(ScriptedRandom& owner) : owner_(owner) {}
    std::int32_t rand(std::int32_t n) override {
        // drawn_ counts every call, including those made after the script has run out.
        ++owner_.drawn_;
        // An exhausted script answers 1, whatever n is.
        if (owner_.draws_.empty()) return 1;
        const std::int32_t v = owner_.draws_.front();
        owner_.draws_.pop_front();
        // Scripted values are clamped into 1..n: with n = 6, a scripted 0 gives 1 and a scripted 9
        // gives 6.
        return v < 1 ? 1 : (v > n ? n : v);
    }
    // Seeds are only recorded; they never change what the script answers.
    void randomize(std::uint32_t seed) override { owner_.seeds_.push_back(seed); }

private:
    ScriptedRandom& owner_;
};

ScriptedRandom::ScriptedRandom(std::vector<std::int32_t> draws)
    : draws_(draws.begin(), draws.end()), previous_(rt::set_random(std::make_unique<Impl>(*this))) {}
ScriptedRandom::~ScriptedRandom() { rt::set_random(std::move(previous_)); }

class RecordedTray::Impl final : public rt::Tray {
public:
    explicit Impl(RecordedTray& owner) : owner_(owner) {}
    bool available() override { return owner_.available; }
    bool notify_icon(long message, const rt::NotifyIconData& data) override {
        // Every call is recorded, including the ones that fail.
        owner_.calls_.push_back({message, data});
        // An add succeeds only when the tray is available, accept is set and no icon is shown yet,
        // so a second add fails while one is shown.
        if (message == rt::nim_add) {
            if (!owner_.available || !owner_.accept || owner_.shown_) return false;
            owner_.shown_ = true;
            return true;
        }
        // Any other message needs a shown icon; nim_delete then clears shown_, which lets a later
        // add succeed again.
        if (!owner_.shown_) return false;
        if (message == rt::nim_delete) owner_.shown_ = false;
        return true;
    }

private:
    RecordedTray& owner_;
};

RecordedTray::RecordedTray(bool avail) : available(avail), previous_(rt::set_tray(std::make_unique<Impl>(*this))) {}
RecordedTray::~RecordedTray() { rt::set_tray(std::move(previous_)); }

class ScriptedClipboard::Impl final : public rt::Clipboard {
public:
    explicit Impl(ScriptedClipboard& owner) : owner_(owner) {}
    rt::nstring text() override { return owner_.held; }
    void set_text(const std::string& gbk) override { owner_.held = gbk; }
    // After clear, text() returns null rather than an empty string.
    void clear() override { owner_.held = rt::null; }

private:
    ScriptedClipboard& owner_;
};

ScriptedClipboard::ScriptedClipboard(rt::nstring text)
    : held(std::move(text)), previous_(rt::set_clipboard(std::make_unique<Impl>(*this))) {}
ScriptedClipboard::~ScriptedClipboard() { rt::set_clipboard(std::move(previous_)); }

class ScriptedFileDialog::Impl final : public rt::FileDialog {
public:
    explicit Impl(ScriptedFileDialog& owner) : owner_(owner) {}
    int get_file_open_name(const std::string& title, std::string& pathname, std::string& filename,
                           const std::string& extension, const std::string& filter,
                           const std::string& initdir) override {
        owner_.calls.push_back({title, extension, filter, initdir});
        // A queued answer takes precedence over chosen; once the queue is empty, chosen answers
        // every later call.
        rt::nstring answer = owner_.chosen;
        if (!owner_.answers.empty()) {
            answer = owner_.answers.front();
            owner_.answers.pop_front();
        }
        // A null answer returns 0 and leaves pathname and filename untouched.
        if (!answer) return 0;
        pathname = *answer;
        // filename is the part after the last backslash, so C:\a\b.txt gives b.txt; with no
        // backslash, rfind gives npos, npos + 1 wraps to 0, and the whole path is used.
        filename = pathname.substr(pathname.rfind('\\') + 1);
        return 1;
    }

private:
    ScriptedFileDialog& owner_;
};

ScriptedFileDialog::ScriptedFileDialog() : previous_(rt::set_file_dialog(std::make_unique<Impl>(*this))) {}
ScriptedFileDialog::~ScriptedFileDialog() { rt::set_file_dialog(std::move(previous_)); }

class RecordedBrowser::Impl final : public rt::Browser {
public:
    explicit Impl(RecordedBrowser& owner) : owner_(owner) {}
    bool open_url(const std::string& gbk_url) override {
        owner_.urls_.push_back(gbk_url);
        // Every URL is recorded and reported as opened, but nothing is launched.
        return true;
    }

private:
    RecordedBrowser& owner_;
};

RecordedBrowser::RecordedBrowser() : previous_(rt::set_browser(std::make_unique<Impl>(*this))) {}
RecordedBrowser::~RecordedBrowser() { rt::set_browser(std::move(previous_)); }

TempProgramFolder::TempProgramFolder() : previous_folder_(rt::program_folder()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velotra-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in tmpl's buffer and creates the folder; when it fails, the
    // constructor throws before the program folder is changed.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    rt::set_program_folder(program());
}

TempProgramFolder::~TempProgramFolder() {
    rt::set_program_folder(previous_folder_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

std::string TempProgramFolder::program() const { return rt::program_path(dir_.string()); }

void TempProgramFolder::write(const std::string& rel, const std::string& bytes) const {
    auto p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    // Missing parent folders are created first; the bytes are written unchanged in binary mode,
    // and the stream closes at the end of the statement.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempProgramFolder::read(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::ostringstream s;
    // A missing file yields an empty string rather than an error.
    s << in.rdbuf();
    return s.str();
}

bool TempProgramFolder::exists(const std::string& rel) const { return std::filesystem::exists(dir_ / rel); }

} // namespace testing_support
