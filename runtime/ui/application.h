// The client's QApplication: every event reaches its receiver through
// notify, so a command that runs out of memory is stopped here, told in a
// box, and the client goes on with its next event instead of ending.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace rt {

// The text of the box, GBK.
inline constexpr const char* out_of_memory_text = "内存不足,操作未能完成!";

class Application final : public QApplication {
public:
    Application(int& argc, char** argv);

    // The title of the box (GBK), asked for when one is shown; empty
    // without it.
    void set_box_title(std::function<std::string()> title);
    std::string box_title() const;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<std::string()> box_title_;
};

} // namespace rt
