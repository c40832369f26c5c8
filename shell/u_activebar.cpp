/*
 * Wraps a command-bar control so a window can build it in code or load it from layout data. The
 * constructor styles the label and passes each tool and band event of ole_1 to the matching ue_
 * callback, and an event whose callback is unset is dropped. Tools are created on the control
 * itself by id and then inserted into child bands by that id, so uf_addtool must come before
 * uf_inserttool for the same id. uf_resize sizes the wrapper and the control, then places an MDI
 * client through fit_rule.
 */
#include "shell/u_activebar.h"

#include "foundation/n_numerical.h"
#include "runtime/ui/units.h"

u_activebar::u_activebar(rt::Container* parent, rt::Rect r) : rt::UserObject(parent, r) {
    rt::Font label{"Arial", 9, 700, false, false, 0};
    st_1.set_font(label);
    st_1.set_textcolor(rt::RGB(0, 128, 0));
    st_1.set_backcolor(rt::RGB(255, 255, 255));
    ole_1.set_taborder(10);
    ole_2.set_taborder(20);
    // A double click reaches the window as a click.
    ole_1.on_toolclick = [this](rt::CommandTool& t) {
        if (ue_toolclick) ue_toolclick(t);
    };
    ole_1.on_tooldblclick = [this](rt::CommandTool& t) {
        if (ue_toolclick) ue_toolclick(t);
    };
    ole_1.on_bandopen = [this](rt::CommandBand& b, bool& cancel) {
        // When no ue_bandopen is set, cancel keeps whatever value the control passed in.
        if (ue_bandopen) ue_bandopen(b, cancel);
    };
    ole_1.on_bandclose = [this](rt::CommandBand& b) {
        if (ue_bandclose) ue_bandclose(b);
    };
    ole_1.on_bandmove = [this](rt::CommandBand& b) {
        if (ue_bandmove) ue_bandmove(b);
    };
    ole_1.on_banddock = [this](rt::CommandBand& b) {
        if (ue_banddock) ue_banddock(b);
    };
    ole_1.on_bandundock = [this](rt::CommandBand& b) {
        if (ue_bandundock) ue_bandundock(b);
    };
    ole_1.on_bandresize = [this](rt::CommandBand& b, std::vector<long>& w, std::vector<long>& h, long bw, long bh) {
        if (ue_bandresize) ue_bandresize(b, w, h, bw, bh);
    };
}

// Puts the control at the origin and stretches it over the whole wrapper, with the design label
// hidden, so only the bar shows.
void u_activebar::constructor() {
    st_1.Hide();
    ole_1.Move(0, 0);
    Move(0, 0);
    ole_1.Resize(width(), height());
}

void u_activebar::uf_load(const std::string& bandname, const std::string& data, long serializeoptions) {
    ole_1.load(bandname, data, serializeoptions);
    ole_1.recalclayout();
}

bool u_activebar::uf_setstatuscaption(const std::string& bandname, const std::string& toolname,
                                      const std::string& caption) {
    rt::CommandBand* band = ole_1.bands(bandname);
    // A missing band skips the tool lookup, so either miss ends in the same false return.
    rt::CommandTool* tool = band ? band->tools(toolname) : nullptr;
    if (!tool) return false;
    tool->set_caption(caption);
    return true;
}

rt::CommandBand* u_activebar::uf_addband(const std::string& name, const std::string& caption, int dockingarea,
                                         int grabhandlestyle) {
    rt::CommandBand* band = ole_1.bands().add(name);
    band->set_caption(caption);
    // Every band built here gets sliding-tab child bands, whatever the caller passes.
    band->childbandstyle = ddcbsslidingtabs;
    band->set_dockingarea(dockingarea);
    band->grabhandlestyle = grabhandlestyle;
    return band;
}

rt::CommandChildBand* u_activebar::uf_addchildband(rt::CommandBand* band, const std::string& name,
                                                   const std::string& caption) {
    if (!band) return nullptr;
    rt::CommandChildBand* child = band->childbands().add(name);
    child->set_caption(caption);
    return child;
}

void u_activebar::uf_setfont3d(rt::CommandBand* band, int font3d) {
    if (band) band->childbands().set_childbandfont3d(font3d);
}

rt::CommandTool* u_activebar::uf_addtool(int id, const std::string& name, const std::string& caption, int cposition,
                                         const std::string& category, int controltype, const std::string& picture,
                                         int toolstyle, const std::string& tagvariant) {
    rt::CommandTool* tool = ole_1.tools().add(id, name);
    tool->set_caption(caption);
    tool->captionposition = cposition;
    tool->category = category;
    tool->controltype = controltype;
    tool->style = toolstyle;
    tool->tagvariant = tagvariant;
    // The picture is looked up by name on ole_2 and set as the tool's normal-state image.
    tool->setpicture(dditnormal, ole_2.getpict(picture));
    return tool;
}

bool u_activebar::uf_inserttool(rt::CommandChildBand* childband, int toolsid) {
    // The tool is looked up before the child band is checked; a miss on either returns false, and
    // the tool is inserted at position -1.
    rt::CommandTool* tool = ole_1.tools(static_cast<long>(toolsid));
    if (!childband || !tool) return false;
    childband->tools().insert(-1, tool);
    return true;
}

void u_activebar::uf_addflag(rt::CommandBand* band, int bandflag) {
    if (!band) return;
    n_numerical lnv_numerical;
    // Both operands are cut to 16 bits before the OR, for example flags 0x0003 with bandflag
    // 0x0004 give 0x0007. An empty result from the bit service sets every flag to 0.
    const rt::nint flags = static_cast<std::int16_t>(band->flags());
    band->set_flags(lnv_numerical.of_bitwiseor(flags, rt::nint(static_cast<std::int16_t>(bandflag))).value_or(0));
}

void u_activebar::uf_removeflag(rt::CommandBand* band, int bandflag) {
    if (!band) return;
    n_numerical lnv_numerical;
    // Clearing is an AND with the complement, for example flags 0x0007 and bandflag 0x0002 give
    // 0x0005; an empty result clears all flags.
    const rt::nint complement = lnv_numerical.of_bitwisenot(rt::nint(static_cast<std::int16_t>(bandflag)));
    const rt::nint flags = static_cast<std::int16_t>(band->flags());
    band->set_flags(lnv_numerical.of_bitwiseand(flags, complement).value_or(0));
}

void u_activebar::uf_setbandflag(rt::CommandBand* band, int bandflag) {
    // Replaces the whole flag set with bandflag, with no 16-bit cut.
    if (band) band->set_flags(bandflag);
}

void u_activebar::uf_setlable(rt::CommandTool* object, int lablestyle, int lablebevel) {
    if (!object) return;
    object->lablestyle = lablestyle;
    object->lablebevelstyle = lablebevel;
}

void u_activebar::uf_insert(int olehandle, rt::CommandTool* object) { ole_1.insert(olehandle, object); }

void u_activebar::uf_resize(int newwidth, int newheight, rt::MdiClient* mdi) {
    ole_1.Resize(newwidth, newheight);
    Resize(newwidth, newheight);
    // Without a client, only the wrapper and the control are sized.
    if (!mdi) return;
    const rt::Rect r =
        fit_rule(ole_1.clientarealeft(), ole_1.clientareatop(), ole_1.clientareawidth(), ole_1.clientareaheight());
    mdi->Move(r.x, r.y);
    mdi->Resize(r.width, r.height);
}

rt::Rect u_activebar::fit_rule(long left, long top, long width, long height) {
    // Each twip value is scaled by its factor, for example a free area 1000 wide and 1000 high
    // gives a client about 306 wide and 268 high.
    return {rt::scaled(left, 306), rt::scaled(top, 268), rt::scaled(width, 306), rt::scaled(height, 268)};
}
