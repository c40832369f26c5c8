// The command-button base: "MS Sans Serif" 8 points, 352 by 92, "none".
#pragma once

#include "runtime/services.h"
#include "runtime/ui/controls.h"

namespace rt {
// Only declared, because the header uses it only through the pointer reference in
// of_getparentwindow.
class Window;
}

class pfc_u_cb : public rt::CommandButton {
public:
    explicit pfc_u_cb(rt::Container* parent, const std::string& text = "none", rt::Rect r = {0, 0, 352, 92});

    void getfocus() override;
    // Answers a status and passes the window out through aw_parent; being const, it does not
    // change the button.
    int of_getparentwindow(rt::Window*& aw_parent) const;

protected:
    // Takes an id besides the title, text, icon, buttons and default button number; being
    // protected, only the button and derived classes can call it.
    int of_messagebox(const std::string& as_id, const std::string& as_title, const std::string& as_text,
                      rt::Icon ae_icon, rt::Buttons ae_button, int ai_default);
};
