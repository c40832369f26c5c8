/*
 * Holds a command bar's bands and tools in two stores owned by the bar and shows each visible band
 * as one widget. Bands, child bands and tool lists call back to the bar when they change. The bar
 * then discards every band widget, builds a fresh one for each visible band, lays them out by
 * docking area and reports the client area left over through on_resize. Tool buttons pass clicks
 * and left double clicks to the bar's handlers. A band's context menu defers docking, closing and
 * showing until the menu has gone. load_text replaces bands from parsed layout text and holds all
 * rebuilds back until it ends.
 */
#include "runtime/ui/commandbar.h"

#include "runtime/commandbar_layout.h"

#include "runtime/files.h"
#include "runtime/profile.h"
#include "runtime/strings.h"
#include "runtime/ui/own_picture.h"
#include "runtime/ui/plain_text.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/style.h"
#include "runtime/ui/units.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace rt {

namespace {

// A tool button that hands double clicks on as well.
class ToolButton final : public QToolButton {
public:
    // The button keeps references to the bar and to a tool from the bar's tool store. Each click
    // goes through CommandBar::click to on_toolclick, when one is set.
    ToolButton(CommandBar& bar, CommandTool& tool, QWidget* parent) : QToolButton(parent), bar_(bar), tool_(tool) {
        connect(this, &QToolButton::clicked, this, [this] { bar_.click(tool_); });
    }

protected:
    // Only a left double click is redirected to the bar. Other buttons keep the default handling
    // of the tool button.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) bar_.dblclick(tool_);
        else QToolButton::mouseDoubleClickEvent(e);
    }

private:
    CommandBar& bar_;
    CommandTool& tool_;
};

// Style 1 shows text only and style 2 an icon only. For any other style, caption position 1 or 2
// puts the text beside the icon and anything else puts it under. For example, style 0 with caption
// position 2 gives text beside the icon.
Qt::ToolButtonStyle button_style(const CommandTool& t) {
    if (t.style == 1) return Qt::ToolButtonTextOnly;
    if (t.style == 2) return Qt::ToolButtonIconOnly;
    if (t.captionposition == 1 || t.captionposition == 2) return Qt::ToolButtonTextBesideIcon;
    return Qt::ToolButtonTextUnderIcon;
}

} // namespace

// ---- tools ---------------------------------------------------------------------------
void CommandTool::set_caption(const std::string& caption) {
    // A caption change updates the widgets already shown, without rebuilding the bar.
    caption_ = caption;
    bar_.tool_caption_changed(*this);
}

// Only states 0 to 3 are accepted; any other gives -1. Only a state-0 picture rebuilds the bar;
// the others are stored quietly.
int CommandTool::setpicture(int state, const ToolPicture& picture) {
    if (state < 0 || state > 3) return -1;
    pictures_[state] = picture;
    if (state == 0) bar_.rebuild();
    return 1;
}

int CommandToolList::insert(int position, CommandTool* tool) {
    if (!tool) return -1;
    // A negative position or one at or past the end appends. With 3 tools, position 5 appends and
    // position 1 inserts before the second tool.
    auto at = position < 0 || position >= static_cast<int>(tools_.size()) ? tools_.end() : tools_.begin() + position;
    tools_.insert(at, tool);
    band_.changed();
    return 1;
}

// Linear search; when names repeat, the first tool with the name answers.
CommandTool* CommandToolList::operator()(const std::string& name) const {
    for (CommandTool* t : tools_)
        if (t->name == name) return t;
    return nullptr;
}

void CommandChildBand::set_caption(const std::string& caption) {
    caption_ = caption;
    band_.changed();
}

CommandChildBand* CommandChildBands::add(const std::string& name) {
    // The list owns the child band. The pointer returned stays valid while the list holds it.
    bands_.push_back(std::unique_ptr<CommandChildBand>(new CommandChildBand(band_)));
    bands_.back()->name = name;
    band_.changed();
    return bands_.back().get();
}

CommandChildBand* CommandChildBands::operator()(const std::string& name) const {
    for (const auto& b : bands_)
        if (b->name == name) return b.get();
    return nullptr;
}

// Each of these setters stores its value and rebuilds the whole bar through the owning band's
// changed.
void CommandChildBands::set_childbandfont3d(int v) {
    childbandfont3d = v;
    band_.changed();
}
void CommandChildBands::set_backcolor(std::int64_t rgb) {
    backcolor = rgb;
    band_.changed();
}
void CommandChildBands::set_childbandbackgroundstyle(int v) {
    childbandbackgroundstyle = v;
    band_.changed();
}
void CommandChildBands::set_childbandcaptionalignment(int v) {
    childbandcaptionalignment = v;
    band_.changed();
}
void CommandChildBands::set_forecolor(std::int64_t rgb) {
    forecolor = rgb;
    band_.changed();
}
void CommandChildBands::set_toolforecolor(std::int64_t rgb) {
    toolforecolor = rgb;
    band_.changed();
}

// ---- bands -----------------------------------------------------------------------------
void CommandBand::changed() { bar_.rebuild(); }

void CommandBand::set_caption(const std::string& caption) {
    caption_ = caption;
    changed();
}

void CommandBand::set_dockingarea(int area) {
    // Only values 0 to 5 name an area. Any other value, such as 7, docks the band at the top.
    dock_ = area >= 0 && area <= 5 ? static_cast<DockingArea>(area) : DockingArea::top;
    changed();
}

void CommandBand::set_flags(int flags) {
    flags_ = flags;
    changed();
}

CommandTool* CommandBand::tools(const std::string& name) const {
    for (CommandTool* t : tools_)
        if (t->name == name) return t;
    return nullptr;
}

bool CommandBand::close() {
    // Only a visible band whose flags allow close or hide can close. The rebuild is quiet, so
    // on_resize is not fired, and on_bandclose follows it.
    if (!visible_ || !(flags_ & (flag_close | flag_hide))) return false;
    visible_ = false;
    bar_.rebuild_quietly();
    if (bar_.on_bandclose) bar_.on_bandclose(*this);
    return true;
}

bool CommandBand::open() {
    if (visible_) return false;
    bool cancel = false;
    // on_bandopen may set cancel, which leaves the band hidden and returns false.
    if (bar_.on_bandopen) bar_.on_bandopen(*this, cancel);
    if (cancel) return false;
    visible_ = true;
    bar_.rebuild();
    return true;
}

bool CommandBand::move_to(DockingArea area) {
    static const std::map<DockingArea, int> needs{{DockingArea::top, flag_docktop},
                                                  {DockingArea::bottom, flag_dockbottom},
                                                  {DockingArea::left, flag_dockleft},
                                                  {DockingArea::right, flag_dockright}};
    auto need = needs.find(area);
    // Only the four edges are in the map, so floating and popup are never accepted. The band's
    // flag must allow the edge, and the edge must differ from the current one.
    if (need == needs.end() || !(flags_ & need->second) || area == dock_) return false;
    dock_ = area;
    bar_.rebuild_quietly();
    // on_bandmove fires first, then on_banddock, both after the quiet rebuild.
    if (bar_.on_bandmove) bar_.on_bandmove(*this);
    if (bar_.on_banddock) bar_.on_banddock(*this);
    return true;
}

CommandBand* CommandBands::add(const std::string& name) {
    // Each added band rebuilds the bar at once, unless load_text has set building_.
    bar_.band_store_.push_back(std::unique_ptr<CommandBand>(new CommandBand(bar_)));
    bar_.band_store_.back()->name = name;
    bar_.rebuild();
    return bar_.band_store_.back().get();
}

CommandBand* CommandBands::operator()(const std::string& name) const {
    for (const auto& b : bar_.band_store_)
        if (b->name == name) return b.get();
    return nullptr;
}

std::size_t CommandBands::count() const { return bar_.band_store_.size(); }
CommandBand* CommandBands::at(std::size_t i) const {
    // An index past the end gives null rather than failing.
    return i < bar_.band_store_.size() ? bar_.band_store_[i].get() : nullptr;
}

CommandTool* CommandTools::add(long id, const std::string& name) {
    // A new tool is kept in the bar's store but placed on no band, so nothing is rebuilt.
    bar_.tool_store_.push_back(std::unique_ptr<CommandTool>(new CommandTool(bar_)));
    CommandTool* t = bar_.tool_store_.back().get();
    t->id = id;
    t->name = name;
    return t;
}

CommandTool* CommandTools::operator()(const std::string& name) const {
    for (const auto& t : bar_.tool_store_)
        if (t->name == name) return t.get();
    return nullptr;
}

// Ids are the caller's: when two tools share one, the newer answers.
CommandTool* CommandTools::operator()(long id) const {
    // Walking from the newest tool back makes a later tool with the same id answer first.
    for (auto it = bar_.tool_store_.rbegin(); it != bar_.tool_store_.rend(); ++it)
        if ((*it)->id == id) return it->get();
    return nullptr;
}

std::size_t CommandTools::count() const { return bar_.tool_store_.size(); }

// ---- the widget of one band ---------------------------------------------------------------
class CommandBar::BandView final : public QFrame {
public:
    // The band's content is chosen by the band itself. A band named "StatusBar" becomes a row of
    // labels. A band with child bands becomes pages of a tool box. Any other band becomes a
    // toolbar.
    BandView(CommandBar& bar, CommandBand& band, QWidget* parent) : QFrame(parent), bar_(bar), band_(band) {
        setObjectName(QString::fromUtf8(band.name.c_str()));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        if (band.name == "StatusBar") build_status(box);
        else if (band.childbands().count() > 0) build_pages(box);
        else build_toolbar(box);
    }

    // The buttons go first: a toolbar going down hands each of its buttons
    // back out of the window, and each such move walks the whole window's
    // focus chain (bench/commandbar_layout_bench BM_BuildBar_*), where a
    // button deleted on its own simply leaves it.
    ~BandView() override {
        for (auto& [tool, w] : shown_) delete w.data();
    }

    CommandBand& band() const { return band_; }
    QSize last_size;

    // Changes the text of the labels and buttons that show this tool. A widget already destroyed
    // has a null QPointer and is skipped.
    void caption_changed(CommandTool& tool) {
        for (auto& [t, w] : shown_)
            if (t == &tool && w) {
                if (auto* l = qobject_cast<QLabel*>(w.data())) l->setText(qstr(tool.caption()));
                else if (auto* b = qobject_cast<QToolButton*>(w.data())) b->setText(qstr(tool.caption()));
            }
    }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        struct Choice {
            const char* text;
            DockingArea area;
            int flag;
        };
        static const Choice choices[] = {{"停靠在顶部", DockingArea::top, CommandBand::flag_docktop},
                                         {"停靠在底部", DockingArea::bottom, CommandBand::flag_dockbottom},
                                         {"停靠在左侧", DockingArea::left, CommandBand::flag_dockleft},
                                         {"停靠在右侧", DockingArea::right, CommandBand::flag_dockright}};
        QMenu menu;
        // Offers each edge that the band's flags allow, except the one it is docked at now.
        for (const Choice& c : choices)
            if ((band_.flags() & c.flag) && band_.dockingarea() != c.area) {
                DockingArea area = c.area;
                CommandBand* band = &band_;
                // The band pointer and the area are copied into the action, and the move itself
                // runs only after the menu has gone.
                menu.addAction(qstr(c.text), [this, band, area] { later([band, area] { band->move_to(area); }); });
            }
        // The last band shown is not offered for closing: a closed band comes
        // back only through the menu of a band still shown.
        const auto docked_shown = std::count_if(bar_.band_store_.begin(), bar_.band_store_.end(), [](const auto& b) {
            return b->visible() && b->dockingarea() != DockingArea::floating && b->dockingarea() != DockingArea::popup;
        });
        if ((band_.flags() & (CommandBand::flag_close | CommandBand::flag_hide)) && docked_shown > 1) {
            CommandBand* band = &band_;
            menu.addAction(qstr("关闭"), [this, band] { later([band] { band->close(); }); });
        }
        // A separator goes only before the first hidden band, and only when the menu already has
        // entries above it.
        bool first_closed = true;
        for (const auto& b : bar_.band_store_) {
            if (b->visible()) continue;
            if (first_closed && !menu.isEmpty()) menu.addSeparator();
            first_closed = false;
            CommandBand* band = b.get();
            menu.addAction(qstr("显示" + band->caption()), [this, band] { later([band] { band->open(); }); });
        }
        if (!menu.isEmpty()) menu.exec(e->globalPos());
    }

private:
    // After the menu has gone: the change rebuilds the band views, this one
    // included.
    void later(std::function<void()> fn) {
        // If the bar's widget is destroyed before the queued call runs, the QPointer is null and
        // fn is skipped.
        QPointer<QWidget> bar = bar_.widget();
        QMetaObject::invokeMethod(
            bar.data(),
            [bar, fn = std::move(fn)] {
                if (bar) fn();
            },
            Qt::QueuedConnection);
    }

    QToolButton* button(CommandTool& t, QWidget* parent) {
        auto* b = new ToolButton(bar_, t, parent);
        b->setObjectName(QString::fromUtf8(t.name.c_str()));
        b->setText(qstr(t.caption()));
        b->setIcon(t.picture().icon);
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(button_style(t));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // Registering the button lets caption changes and the destructor find it.
        shown_.emplace_back(&t, b);
        return b;
    }

    void build_status(QVBoxLayout* box) {
        setFrameShape(QFrame::NoFrame);
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(2, 2, 2, 2);
        h->setSpacing(2);
        for (CommandTool* t : band_.tool_list()) {
            auto* l = plain_label(qstr(t->caption()), row);
            l->setObjectName(QString::fromUtf8(t->name.c_str()));
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            l->setContentsMargins(4, 1, 4, 1);
            // The last tool's label gets stretch 1 and takes the spare width. With three tools,
            // the third grows.
            h->addWidget(l, t == band_.tool_list().back() ? 1 : 0);
            shown_.emplace_back(t, l);
        }
        box->addWidget(row);
    }

    void build_toolbar(QVBoxLayout* box) {
        auto* bar = new QToolBar(this);
        // Bands docked left or right get a vertical toolbar, so their buttons stack.
        const bool vertical = band_.dockingarea() == DockingArea::left || band_.dockingarea() == DockingArea::right;
        bar->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
        bar->setMovable(false);
        bar->setFloatable(false);
        for (CommandTool* t : band_.tool_list()) bar->addWidget(button(*t, bar));
        box->addWidget(bar);
    }

    void build_pages(QVBoxLayout* box) {
        CommandChildBands& cb = band_.childbands();
        auto* pages = new QToolBox(this);
        // A negative backcolor leaves the default palette. The tool text colour is then not
        // applied either.
        if (cb.backcolor >= 0) {
            QPalette p = pages->palette();
            p.setColor(QPalette::Window, qcolor(cb.backcolor));
            p.setColor(QPalette::Button, qcolor(cb.backcolor));
            p.setColor(QPalette::ButtonText, qcolor(cb.forecolor));
            pages->setPalette(p);
            pages->setAutoFillBackground(true);
        }
        for (std::size_t i = 0; i < cb.count(); ++i) {
            CommandChildBand* child = cb.at(i);
            auto* page = new QWidget(pages);
            page->setObjectName(QString::fromUtf8(child->name.c_str()));
            auto* v = new QVBoxLayout(page);
            // Each child band becomes one page, with its tools stacked from the top and centred.
            v->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            for (CommandTool* t : child->tools().items()) {
                QToolButton* b = button(*t, page);
                if (cb.backcolor >= 0) {
                    QPalette p = b->palette();
                    p.setColor(QPalette::ButtonText, qcolor(cb.toolforecolor));
                    b->setPalette(p);
                }
                v->addWidget(b);
            }
            pages->addItem(page, qstr(child->caption()));
        }
        box->addWidget(pages);
    }

    CommandBar& bar_;
    CommandBand& band_;
    // Pairs each shown tool with its widget. The QPointer turns null once the widget is deleted.
    std::vector<std::pair<CommandTool*, QPointer<QWidget>>> shown_;
};

// ---- the bar -----------------------------------------------------------------------------------
CommandBar::CommandBar(Container* parent, Rect r)
    : Control(parent, new QWidget(parent->area()), r), bands_(*this), tools_(*this) {
    widget()->setFocusPolicy(Qt::NoFocus);
    widget()->setAutoFillBackground(true);
    QPalette p = widget()->palette();
    p.setColor(QPalette::Window, qcolor(colours::button_face));
    widget()->setPalette(p);
    // Keeps the bar beneath its sibling controls in the parent area.
    widget()->lower();
    layout();
}

CommandBar::~CommandBar() = default;

void CommandBar::resized(unsigned long sizetype, int newwidth, int newheight) {
    Control::resized(sizetype, newwidth, newheight);
    widget()->lower();
    layout();
}

void CommandBar::click(CommandTool& tool) {
    if (on_toolclick) on_toolclick(tool);
}

void CommandBar::dblclick(CommandTool& tool) {
    if (on_tooldblclick) on_tooldblclick(tool);
}

// Keeps the pointer only: the position is ignored and the answer is always 1.
int CommandBar::insert(int, CommandTool* object) {
    if (object) inserted_.push_back(object);
    return 1;
}

void CommandBar::recalclayout() { rebuild(); }

void CommandBar::tool_caption_changed(CommandTool& tool) {
    for (BandView* v : views_) v->caption_changed(tool);
}

void CommandBar::rebuild() {
    // During load_text, building_ turns the many rebuilds into none; load_text rebuilds once at
    // the end.
    if (building_) return;
    for (BandView* v : views_) {
        // Deleted later: the rebuild may come from a handler of one of its buttons.
        v->hide();
        v->deleteLater();
    }
    views_.clear();
    for (const auto& b : band_store_) {
        if (!b->visible_) continue;
        // Built apart and then put in place: a toolbar takes each button out
        // of its window and back, and inside the frame every such move walks
        // the whole window's focus chain (bench/commandbar_layout_bench
        // BM_BuildBar_*: 9 s for 10,000 tools built in place).
        auto* v = new BandView(*this, *b, nullptr);
        // The view gets its parent only after it is fully built, and is then shown.
        v->setParent(widget());
        views_.push_back(v);
        v->show();
    }
    layout();
}

void CommandBar::rebuild_quietly() {
    // With notify_ false, the layout that this rebuild runs does not fire on_resize.
    notify_ = false;
    rebuild();
    notify_ = true;
}

// Null when the band is hidden or no view has been built for it yet.
QWidget* CommandBand::widget() const {
    for (CommandBar::BandView* v : bar_.views_)
        if (&v->band() == this) return v;
    return nullptr;
}

void CommandBar::layout() {
    // Starts from the bar's whole rectangle. Each docked view takes a strip off it, and what
    // remains is the client area.
    QRect free = widget()->rect();
    for (BandView* v : views_) {
        const DockingArea d = v->band().dockingarea();
        const QSize hint = v->sizeHint();
        if (d == DockingArea::top) {
            // Top and bottom bands are placed first, in store order, at full width and at their
            // hinted height.
            v->setGeometry(free.left(), free.top(), free.width(), hint.height());
            free.setTop(free.top() + hint.height());
        } else if (d == DockingArea::bottom) {
            // QRect's bottom() is top plus height minus one, hence the +1. A 600-pixel-high widget
            // with a 30-pixel band puts the band at y 570.
            v->setGeometry(free.left(), free.bottom() + 1 - hint.height(), free.width(), hint.height());
            free.setBottom(free.bottom() - hint.height());
        }
    }
    for (BandView* v : views_) {
        const DockingArea d = v->band().dockingarea();
        // Left and right bands share only the height left between the top and bottom bands. Their
        // width is never below hint_width_floor.
        const int w = std::max(hint_width_floor, v->sizeHint().width());
        if (d == DockingArea::left) {
            v->setGeometry(free.left(), free.top(), w, free.height());
            free.setLeft(free.left() + w);
        } else if (d == DockingArea::right) {
            v->setGeometry(free.right() + 1 - w, free.top(), w, free.height());
            free.setRight(free.right() - w);
        } else if (d == DockingArea::floating || d == DockingArea::popup) {
            // Floating and popup bands are not docked, so their views are hidden here.
            v->hide();
        }
    }
    for (BandView* v : views_) {
        // on_bandresize fires only for a view whose size changed since the last layout. last_size
        // is updated even when no handler is set.
        if (v->size() == v->last_size) continue;
        v->last_size = v->size();
        if (!on_bandresize) continue;
        std::vector<long> widths, heights;
        for (CommandTool* t : v->band().tool_list()) {
            // Tool widgets are found by their object name, the tool's name. A tool whose widget is
            // not found is left out of both lists.
            if (auto* w = v->findChild<QWidget*>(QString::fromUtf8(t->name.c_str()))) {
                widths.push_back(w->width() * twips_per_px);
                heights.push_back(w->height() * twips_per_px);
            }
        }
        on_bandresize(v->band(), widths, heights, v->width() * twips_per_px, v->height() * twips_per_px);
    }
    // The free area is reported in twips. A negative width or height is first clamped to 0.
    const long l = free.left() * twips_per_px, t = free.top() * twips_per_px;
    const long w = std::max(0, free.width()) * twips_per_px, h = std::max(0, free.height()) * twips_per_px;
    const bool moved = l != area_left_ || t != area_top_ || w != area_width_ || h != area_height_;
    area_left_ = l;
    area_top_ = t;
    area_width_ = w;
    area_height_ = h;
    // on_resize fires only when the area changed, no load is under way and the rebuild is not a
    // quiet one.
    if (moved && !building_ && notify_ && on_resize) on_resize(l, t, w, h);
}

// ---- loading ---------------------------------------------------------------------------------
int CommandBar::load(const std::string& bandname, const std::string& file, long) {
    const QByteArray text = OwnFileBytes(file);
    // An empty read gives -1 without touching any band.
    if (text.isEmpty()) return -1;
    return load_text(bandname, text.toStdString());
}

int CommandBar::load_text(const std::string& bandname, const std::string& text) {
    CommandBarLayout parsed;
    constexpr int default_flags = CommandBand::flag_docktop | CommandBand::flag_dockbottom |
                                  CommandBand::flag_dockleft | CommandBand::flag_dockright | CommandBand::flag_close;
    // A layout that fails to parse leaves every band and tool as it was.
    if (!parse_commandbar_layout(text, bandname, default_flags, parsed)) return -1;
    building_ = true;
    // An empty band name replaces all bands and tools. A name replaces only the bands of that name
    // and keeps every tool.
    if (bandname.empty()) {
        band_store_.clear();
        tool_store_.clear();
    } else {
        band_store_.erase(
            std::remove_if(band_store_.begin(), band_store_.end(), [&](const auto& b) { return b->name == bandname; }),
            band_store_.end());
    }
    // The tools by name, the first of a name answering as tools_(name) does:
    // a layout of thousands of tools would otherwise walk them all for each.
    std::unordered_map<std::string, CommandTool*> by_name;
    // emplace keeps the first tool of a name, so a repeated name resolves the same way as
    // tools_(name).
    for (const auto& t : tool_store_) by_name.emplace(t->name, t.get());
    const auto tool = [&by_name](const std::string& name) {
        const auto it = by_name.find(name);
        return it == by_name.end() ? nullptr : it->second;
    };
    for (const CommandBarLayout::Tool& pt : parsed.tools) {
        CommandTool* t = tool(pt.name);
        // The new tool is added to the map too, so a repeat of its name later in the layout reuses
        // it.
        if (!t) by_name.emplace(pt.name, t = tools_.add(pt.id, pt.name));
        t->caption_ = pt.caption;
        // A tool keeps its current picture when the layout gives none.
        if (!pt.picture.empty()) {
            t->pictures_[0].file = pt.picture;
            t->pictures_[0].icon = OwnIcon(pt.picture);
        }
    }
    // Each bands_.add returns without rebuilding while building_ is set.
    for (const CommandBarLayout::Band& pb : parsed.bands) {
        CommandBand* b = bands_.add(pb.name);
        b->caption_ = pb.caption;
        b->dock_ = pb.dock;
        b->flags_ = pb.flags;
        for (const std::string& tn : pb.tools) b->tools_.push_back(tool(tn));
    }
    building_ = false;
    // Clears building_ first, so this one rebuild goes through and lays out the bands.
    rebuild();
    return 1;
}

// ---- the picture loader --------------------------------------------------------------------------
PictureLoader::PictureLoader(Container* parent, Rect r) : Control(parent, new QWidget(parent->area()), r) {
    widget()->setFocusPolicy(Qt::NoFocus);
    // The loader is an invisible control without focus; it only turns files into pictures.
    set_visible(false);
}

ToolPicture PictureLoader::getpict(const std::string& file) const {
    ToolPicture p;
    p.file = file;
    // An empty file name gives a picture with no icon.
    if (file.empty()) return p;
    const QIcon icon = OwnIcon(file);
    // The icon is kept only when it yields a 32x32 pixmap, the size the buttons use.
    if (!icon.pixmap(32, 32).isNull()) p.icon = icon;
    return p;
}

} // namespace rt
