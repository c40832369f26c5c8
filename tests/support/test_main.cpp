// Every test program runs inside an offscreen application object, the
// client's own, as the client does.
#include "runtime/ui/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Qt wants a runtime folder of the user's own and warns at every start
// without one (as root, or with no login session): a program run without
// one gets a private folder (mode 0700) for its run.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder() {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "velotra-runtime-XXXXXX").string();
        if (ec || mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        qputenv("XDG_RUNTIME_DIR", path_.c_str());
    }
    ~PrivateRuntimeFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

private:
    std::string path_;
};

} // namespace

int main(int argc, char** argv) {
    static const PrivateRuntimeFolder runtime_folder;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Test programs live in the programs' folder, beside res\.
    if (qEnvironmentVariableIsEmpty("VELOTRA_BIN_DIR")) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            std::string dir(exe, static_cast<std::size_t>(n));
            qputenv("VELOTRA_BIN_DIR", dir.substr(0, dir.rfind('/')).c_str());
        }
    }
    if (qEnvironmentVariableIsEmpty("VELOTRA_SOURCE_DIR")) qputenv("VELOTRA_SOURCE_DIR", VELOTRA_TEST_SOURCE_DIR);
    rt::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
