// The viewer control: its window, drawing, navigation, printing and dispatch interface.
//
// Dispatch ids: -550 refresh; 8 cancel loading; 9 loading?; 12 next viewpoint; 13 viewpoint
// (name, x, y, zoom by reference) -> loaded?; 17 restore zoom; 18 wormholes in the scene?;
// 19 can go back (count by reference); 21 go back n scenes; 24 border width; 26 scene caption;
// 29 location; 30 open; 31/32 mode; 34 wheel step (answers the previous); 35 selection?;
// 37 print action (0 print, 1 print the selection, 4 page setup); 38 print preview (shown in the
// frame in place of the container's view, until closed);
// 41 option (reserved, id, value).
#include "platform/lumviewer/control.h"

#include "platform/lumviewer/pagesetup.h"

#include "platform/com/conversions.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vyk::lumviewer {

using vyk::com::CallArgs;
using vyk::com::Variant;

namespace {

// Shows a world of scenes in a child window and lets a container drive it by dispatch calls.
// ViewerClass creates the ViewerControl and hands out its ViewerDispatch, whose member table
// forwards calls to the control; Fire carries events back to the parent. Open loads a world and
// EnterScene picks a scene, after which mouse, keys and calls change x_, y_ and zoom_, and Render
// draws from them. Scene and item indices mean something only while world_ is set, so code must
// test world_ before using scene_ or selected_.
constexpr const char* kClassName = "LumivarViewerControl";

// Takes 0xRRGGBB and gives a COLORREF, which holds red in the low byte: 0xFF8000 becomes red 255,
// green 128, blue 0, stored as 0x000080FF.
COLORREF Rgb(unsigned long rgb) {
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

std::string Str(CallArgs& a, std::size_t i) { return a.IsMissing(i) ? std::string() : CStr(a[i]); }
// A missing argument counts as 0, so PrintAction without one prints, while GoBack without one is
// refused because it needs at least 1.
long Lng(CallArgs& a, std::size_t i) { return a.IsMissing(i) ? 0 : CLng(a[i]); }

// The screen's pixels per inch (world inches at zoom 1 are this many pixels).
int PerInch() {
    HDC screen = ::GetDC(nullptr);
    const int n = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // Callers divide by this, so it must not be 0.
    return std::max(1, n);
}

} // namespace

// The dispatch face of one control, with its object and view interfaces for containers.
class ViewerDispatch final : public vyk::com::Dispatchable<ViewerDispatch> {
public:
    explicit ViewerDispatch(ViewerControl* control) : control_(control) {}
    static const vyk::com::MemberTable<ViewerDispatch>& Members();
    // Containers may hold references to this object after the control is gone. Clearing the
    // pointer makes later calls fail in C() and Draw rather than reach a destroyed control.
    void Detach() { control_ = nullptr; }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        // IOleObject and IViewObject are separate bases of view_, each with its own address, so
        // the pointer is cast to the requested interface before it becomes void*. A null ppvObject
        // falls through to the base class.
        if (ppvObject != nullptr && (riid == IOleObject::kIid || riid == IViewObject::kIid)) {
            *ppvObject = riid == IOleObject::kIid ? static_cast<void*>(static_cast<IOleObject*>(&view_)) : static_cast<void*>(static_cast<IViewObject*>(&view_));
            AddRef();
            return S_OK;
        }
        return Dispatchable<ViewerDispatch>::QueryInterface(riid, ppvObject);
    }

private:
    ViewerControl& C() {
        // Members that do nothing else, such as CancelLoad and IsLoading, still call C() so that
        // they raise this error once the control is detached.
        if (control_ == nullptr) throw vyk::com::VbError(91, "The viewer control has no window.");
        return *control_;
    }
    // Object and view interfaces share the control's count.
    struct View final : IOleObject, IViewObject {
        ViewerDispatch* outer = nullptr;
        // Forwarding the query as well as the counts makes both interfaces behave as one COM
        // object with the dispatch: a container can get from any of them to the others.
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer->QueryInterface(riid, ppv); }
        ULONG AddRef() override { return outer->AddRef(); }
        ULONG Release() override { return outer->Release(); }
        HRESULT Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE* ptd, HDC hdcTargetDev, HDC hdcDraw, const RECTL* bounds, const RECTL*) override {
            // Only the content aspect is drawn. A detached control gives the same E_INVALIDARG as
            // a missing DC or missing bounds.
            if (aspect != DVASPECT_CONTENT || hdcDraw == nullptr || bounds == nullptr || outer->control_ == nullptr) return E_INVALIDARG;
            // The view is drawn for the screen; a drawing meant for another device is refused so
            // the container asks again without one.
            if (ptd != nullptr || hdcTargetDev != nullptr) return OLE_E_BLANK;
            outer->control_->Render(hdcDraw, RECT{bounds->left, bounds->top, bounds->right, bounds->bottom});
            return S_OK;
        }
    };
    ViewerControl* control_;
    // view_ lives inside this object and points back to it, so outer must be set before a
    // container can query for the view.
    View view_ = MakeView(this);
    static View MakeView(ViewerDispatch* d) {
        View v;
        v.outer = d;
        return v;
    }
};

const vyk::com::MemberTable<ViewerDispatch>& ViewerDispatch::Members() {
    using D = ViewerDispatch;
    using vyk::com::Method;
    // Built on the first call and shared by all instances, so the lambdas get their object as an
    // argument and capture nothing. The ids are what containers call by; changing one breaks them.
    static const vyk::com::MemberTable<D> table{
        Method<D>("Refresh", [](D& d, CallArgs&) { return d.C().Refresh(), Variant(); }).Id(-550),
        Method<D>("CancelLoad", [](D& d, CallArgs&) { return d.C(), Variant(); }).Id(8),
        Method<D>("IsLoading", [](D& d, CallArgs&) { return d.C(), Variant(false); }).Id(9),
        Method<D>("JumpToViewpoint", [](D& d, CallArgs&) { return d.C().JumpToNextViewpoint(), Variant(); }).Id(12),
        Method<D>("GetViewpoint", [](D& d, CallArgs& a) {
            std::string name;
            // These starting values are what the caller receives when no world is loaded, because
            // the control's GetViewpoint then leaves them alone and returns false.
            double x = 0, y = 0, zoom = 1;
            const bool ok = d.C().GetViewpoint(name, x, y, zoom);
            a.Ref(0) = Variant(name);
            a.Ref(1) = Variant(x);
            a.Ref(2) = Variant(y);
            a.Ref(3) = Variant(zoom);
            return Variant(ok);
        }).Id(13),
        Method<D>("RestoreZoom", [](D& d, CallArgs&) { return d.C().RestoreZoom(), Variant(); }).Id(17),
        Method<D>("HasWormholes", [](D& d, CallArgs&) { return Variant(d.C().HasWormholes()); }).Id(18),
        Method<D>("CanGoBack", [](D& d, CallArgs& a) {
            short count = 0;
            const bool ok = d.C().CanGoBack(count);
            // The count is optional: a caller that only wants the yes or no may leave the argument
            // out.
            if (!a.IsMissing(0)) a.Ref(0) = Variant(count);
            return Variant(ok);
        }).Id(19),
        Method<D>("GoBack", [](D& d, CallArgs& a) { return Variant(d.C().GoBack(static_cast<short>(Lng(a, 0)))); }).Id(21),
        Method<D>("SetBorder", [](D& d, CallArgs& a) { return d.C().border_ = static_cast<short>(std::max(0L, Lng(a, 0))), d.C().Invalidate(), Variant(); }).Id(24),
        Method<D>("SetCaption", [](D& d, CallArgs& a) { return d.C().caption_ = !a.IsMissing(0) && CBool(a[0]), d.C().Invalidate(), Variant(); }).Id(26),
        Method<D>("Location", [](D& d, CallArgs&) { return Variant(d.C().Location()); }).Id(29),
        Method<D>("Open", [](D& d, CallArgs& a) { return d.C().Open(Str(a, 0)), Variant(); }).Id(30),
        Method<D>("GetMode", [](D& d, CallArgs&) { return Variant(d.C().Mode()); }).Id(31),
        Method<D>("SetMode", [](D& d, CallArgs& a) { return d.C().SetMode(static_cast<short>(Lng(a, 0))), Variant(); }).Id(32),
        Method<D>("SetWheelStep", [](D& d, CallArgs& a) {
            const short previous = d.C().wheelStep_;
            // The step is a percentage for each wheel message. 0 turns wheel zooming off, and
            // clamping to 400 before the cast keeps the value within a short.
            d.C().wheelStep_ = static_cast<short>(std::clamp(Lng(a, 0), 0L, 400L));
            return Variant(previous);
        }).Id(34),
        Method<D>("HasSelection", [](D& d, CallArgs&) { return Variant(d.C().HasSelection()); }).Id(35),
        Method<D>("PrintAction", [](D& d, CallArgs& a) { return Variant(d.C().PrintAction(Lng(a, 0))); }).Id(37),
        Method<D>("PrintPreview", [](D& d, CallArgs&) { return Variant(d.C().PrintPreview()); }).Id(38),
        Method<D>("SetOption", [](D& d, CallArgs& a) { return Variant(d.C().SetOption(Lng(a, 1), Str(a, 2))); }).Id(41),
    };
    return table;
}

struct ViewerClass final : vyk::mfc::ControlClass {
    CWnd* Create(CWnd* pParent, DWORD dwStyle, const RECT& rect, UINT nID, vyk::com::ComPtr<IDispatch>& dispatch) override {
        WNDCLASS wc;
        // The window class is registered when the first control is created; later controls find it
        // already there.
        if (!GetClassInfo(nullptr, kClassName, &wc)) {
            wc.style = CS_GLOBALCLASS;
            wc.lpszClassName = kClassName;
            AfxRegisterClass(&wc);
        }
        auto* control = new ViewerControl;
        // On failure the caller gets null and dispatch is left as it was.
        if (!control->CreateEx(0, kClassName, u"", dwStyle, rect, pParent, nID)) {
            delete control;
            return nullptr;
        }
        dispatch = vyk::com::ComPtr<IDispatch>(static_cast<IDispatch*>(control->dispatch_.get()));
        return control;
    }
};

void RegisterViewerControl() { vyk::mfc::RegisterControlClass(kViewerClsid, std::make_shared<ViewerClass>()); }

ViewerControl::ViewerControl() : dispatch_(new ViewerDispatch(this)) {}


ViewerControl::~ViewerControl() {
    // Detached before the window goes, so a call that arrives during or after destruction gets
    // error 91.
    dispatch_->Detach();
    DestroyWindow();
}

// Sends an event to the parent under this control's id. The ids used here are 1 for an error, 2
// for a world opened, 3 for a scene entered, 4 for the mouse position, 6 for a status text and 7
// for a selected item. Callers list the arguments in natural order.
void ViewerControl::Fire(vyk::com::DISPID id, std::vector<Variant> args) {
    // Windows order: the last argument first.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params;
    params.rgvarg = args.data();
    params.cArgs = static_cast<UINT>(args.size());
    AFX_EVENT event{id, &params};
    AfxRouteCmdMsg(GetParent(), static_cast<UINT>(GetDlgCtrlID()), CN_EVENT, &event);
}

void ViewerControl::Error(short code, const std::string& text) { Fire(1, {Variant(code), Variant(text)}); }

void ViewerControl::Open(const std::string& location) {
    // An empty location raises an error to the caller and keeps the current world, whereas a
    // location that fails to load drops the world and reports event 1.
    if (location.empty()) throw vyk::com::VbError(5, "No world to access", "Lumivar Viewer");
    std::string error;
    std::optional<World> world = LoadWorld(location, error);
    // Stored before the result is checked, so Refresh can try the same location again after a
    // failed load.
    location_ = location;
    if (!world) {
        world_.reset();
        history_.clear();
        selected_ = -1;
        Invalidate();
        Error(1101, "The world '" + location + "' could not be loaded: " + error + ".");
        return;
    }
    world_ = std::move(world);
    history_.clear();
    nextViewpoint_ = 0;
    // Event 2 goes out before EnterScene fires event 3, so a container hears of the world before
    // its first scene. front() needs a loaded world to have at least one scene.
    Fire(2, {Variant(world_->scenes.front().name), Variant(0.0), Variant(0.0), Variant(1.0), Variant(false)});
    // The first scene is entered without being remembered: history_ was just cleared, and the old
    // scene_ index belongs to the previous world.
    EnterScene(0, false);
}

void ViewerControl::Refresh() {
    if (!location_.empty()) Open(location_);
}

// Needs world_ set and an index valid in it. remember pushes the scene being left, as following a
// wormhole does; Open and GoBack pass false. The selection is dropped because it is an item index
// in the old scene.
void ViewerControl::EnterScene(int index, bool remember) {
    if (remember) history_.push_back(scene_);
    scene_ = index;
    selected_ = -1;
    // Must come before the event, which reports the position and zoom set here.
    RestoreZoom();
    const Scene& s = world_->scenes[static_cast<std::size_t>(scene_)];
    Fire(3, {Variant(s.name), Variant(x_), Variant(y_), Variant(zoom_)});
}

bool ViewerControl::GetViewpoint(std::string& name, double& x, double& y, double& zoom) const {
    if (!world_) return false;
    name = viewpoint_;
    x = x_;
    y = y_;
    zoom = zoom_;
    return true;
}

void ViewerControl::JumpToNextViewpoint() {
    if (!world_) return;
    if (world_->viewpoints.empty()) {
        Fire(6, {Variant("The world has no viewpoints.")});
        return;
    }
    // RestoreZoom shows viewpoint 0 and sets the next one to 1, so with three viewpoints the jumps
    // go 1, 2, 0, 1. The scene stays the same; only position and zoom change.
    const Viewpoint& v = world_->viewpoints[nextViewpoint_ % world_->viewpoints.size()];
    nextViewpoint_ = (nextViewpoint_ + 1) % world_->viewpoints.size();
    x_ = v.x;
    y_ = v.y;
    zoom_ = v.zoom;
    viewpoint_ = v.name;
    Invalidate();
    Fire(6, {Variant("Viewpoint '" + v.name + "'")});
}

// The first viewpoint of the world is home for every scene; without viewpoints home is the origin
// at zoom 1.
void ViewerControl::RestoreZoom() {
    if (!world_) return;
    if (!world_->viewpoints.empty()) {
        const Viewpoint& home = world_->viewpoints.front();
        x_ = home.x;
        y_ = home.y;
        zoom_ = home.zoom;
        viewpoint_ = home.name;
        // The modulo covers a world with a single viewpoint: 1 % 1 is 0, so the next jump returns
        // to it.
        nextViewpoint_ = 1 % world_->viewpoints.size();
    } else {
        x_ = y_ = 0;
        zoom_ = 1;
        viewpoint_.clear();
    }
    Invalidate();
}

bool ViewerControl::HasWormholes() const {
    if (!world_) return false;
    const auto& items = world_->scenes[static_cast<std::size_t>(scene_)].items;
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.kind == Item::Kind::Wormhole; });
}

bool ViewerControl::CanGoBack(short& count) const {
    // Capped at 32767, the largest short, so a longer history can't turn into a negative count.
    count = static_cast<short>(std::min<std::size_t>(history_.size(), 0x7FFF));
    return world_.has_value() && !history_.empty();
}

bool ViewerControl::GoBack(short count) {
    if (!world_ || count < 1 || static_cast<std::size_t>(count) > history_.size()) return false;
    // With history {0, 2, 1} and count 2, the target is entry 3 - 2 = 1, which is scene 2, and the
    // history shrinks to {0}. The scene being left is not kept, so there is no way forward again.
    const int target = history_[history_.size() - static_cast<std::size_t>(count)];
    history_.resize(history_.size() - static_cast<std::size_t>(count));
    EnterScene(target, false);
    return true;
}

void ViewerControl::SetMode(short mode) {
    // Accepts 0 and 2 to 6. In WindowProc a click selects in mode 0, zooms in for 2 and out for 3,
    // follows a wormhole in 4, and starts a drag in 5 and 6.
    if (mode < 0 || mode > 6 || mode == 1) throw vyk::com::VbError(380, "Invalid navigation mode", "Lumivar Viewer");
    mode_ = mode;
    dragging_ = false;
}

bool ViewerControl::SetOption(long id, const std::string& value) {
    options_[id] = value;
    return true;
}

bool ViewerControl::PrintAction(long action) {
    // Page setup is handled before the check for a world, so it works with nothing loaded.
    if (action == 4) {
        LvPageSetupDlg dialog;
        if (dialog.DoModal() != IDOK) return false;
        // A preview that is up shows the page as the new setup lays it out.
        if (CFrameWnd* frame = Frame(); frame != nullptr && frame->GetPreview() != nullptr) PrintPreview();
        return true;
    }
    if (action != 0 && action != 1) return false;
    if (!world_) {
        Fire(6, {Variant("No world to access")});
        return false;
    }
    if (action == 1 && selected_ < 0) return false;
    // -1 stands for the whole view; otherwise this is the index of the one item PrintPage zooms
    // to.
    const int only = action == 1 ? selected_ : -1;
    return vyk::mfc::PrintPages(PrintTitle(), [this, only](CDC& dc, const CRect& page, UINT number) { return PrintPage(dc, page, number, only); });
}

// Walks up the parents to the nearest frame window. Null means there is none, and PrintPreview
// then gives up.
CFrameWnd* ViewerControl::Frame() const {
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    return nullptr;
}

std::string ViewerControl::PrintTitle() const { return std::filesystem::path(location_).stem().string(); }

bool ViewerControl::PrintPage(CDC& dc, const CRect& page, UINT number, int only) {
    // The output is a single page, so any number above 1 is answered with false.
    if (number > 1 || !world_) return false;
    // The view keeps its shape inside the page's margins; a selection is centred and fills it.
    RECT client{};
    GetClientRect(&client);
    // An empty client area counts as one pixel, which keeps the divisions for the zoom and the
    // page shape defined.
    const LONG cw = std::max<LONG>(1, client.right), ch = std::max<LONG>(1, client.bottom);
    const RECT box = vyk::mfc::FitShape(CRect(0, 0, cw, ch), page);
    // Render takes its viewpoint from the members, so a selection is printed by changing them for
    // a moment and putting them back below. There is no Invalidate, and the window keeps its
    // picture.
    const double sx = x_, sy = y_, sz = zoom_;
    if (only >= 0) {
        const Item& it = world_->scenes[static_cast<std::size_t>(scene_)].items[static_cast<std::size_t>(only)];
        // A flat line has no width or height, so 0.01 inch is used as the least size to avoid
        // dividing by 0.
        const double w = std::max(std::abs(it.w), 0.01), h = std::max(std::abs(it.h), 0.01);
        const int perInch = PerInch();
        // Width or height may be negative; the smaller edge plus half the size is the centre
        // either way. An item at x 3 with w -2 spans 1 to 3 and gives 2.
        x_ = std::min(it.x, it.x + it.w) + w / 2;
        y_ = std::min(it.y, it.y + it.h) + h / 2;
        // The tighter direction decides, and 0.9 leaves a margin. For a 960 by 480 client at 96
        // pixels per inch and an item of 2 by 1 inches, both ratios are 5 and the zoom is 4.5.
        zoom_ = 0.9 * std::min(cw / (w * perInch), ch / (h * perInch));
    }
    Render(dc.m_hDC, box);
    x_ = sx;
    y_ = sy;
    zoom_ = sz;
    return true;
}

bool ViewerControl::PrintPreview() {
    if (!world_) {
        Fire(6, {Variant("No world to access")});
        return false;
    }
    CFrameWnd* frame = Frame();
    if (frame == nullptr) return false;
    // The preview's pages are drawn as printing draws them; its Print prints the same view.
    return CPreviewView::Show(frame, PrintTitle(), [this](CDC& dc, const CRect& page, UINT number) { return PrintPage(dc, page, number, -1); },
                              [this] { PrintAction(0); }) != nullptr;
}

// The client's centre shows the point (x_, y_). With x_ 1, zoom 2, 96 pixels per inch and a client
// 800 wide, pixel 592 is 192 right of the centre, so it is 1 inch on, at world x 2.
void ViewerControl::ClientToWorld(int px, int py, double& x, double& y) const {
    RECT client{};
    GetClientRect(&client);
    const int perInch = PerInch();
    x = x_ + (px - client.right / 2.0) / perInch / zoom_;
    y = y_ + (py - client.bottom / 2.0) / perInch / zoom_;
}

// Draws the current scene into bounds, which need not have the window's size. The layout is worked
// out in client pixels and then scaled, so painting, printing and a container's Draw share this
// code.
void ViewerControl::Render(HDC dc, const RECT& bounds) const {
    RECT client{};
    GetClientRect(&client);
    const int cw = std::max<LONG>(1, client.right), ch = std::max<LONG>(1, client.bottom);
    // Scale from client pixels to the target: a client 800 wide drawn into bounds 400 wide gives
    // 0.5. In WM_PAINT it is 1.
    const double sx = static_cast<double>(bounds.right - bounds.left) / cw;
    const double sy = static_cast<double>(bounds.bottom - bounds.top) / ch;
    const double perInch = std::max(1, ::GetDeviceCaps(dc, LOGPIXELSX));
    // World inches to the bounds: the viewpoint sits at the centre of the view.
    auto px = [&](double x) { return static_cast<int>(std::lround(bounds.left + (cw / 2.0 + (x - x_) * perInch * zoom_) * sx)); };
    auto py = [&](double y) { return static_cast<int>(std::lround(bounds.top + (ch / 2.0 + (y - y_) * perInch * zoom_) * sy)); };
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc, &bounds, white);
    ::DeleteObject(white);
    // Saving here lets RestoreDC undo the clip region, the background mode and the text colour, so
    // a DC lent by a container comes back as it was.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    ::SetBkMode(dc, TRANSPARENT);
    if (world_) {
        const Scene& scene = world_->scenes[static_cast<std::size_t>(scene_)];
        // List order is drawing order, so later items cover earlier ones. ItemAt searches
        // backwards to match.
        for (std::size_t i = 0; i < scene.items.size(); ++i) {
            const Item& it = scene.items[i];
            const bool selected = static_cast<int>(i) == selected_;
            HPEN pen = ::CreatePen(it.kind == Item::Kind::Wormhole ? PS_DASH : PS_SOLID, selected ? 3 : 1,
                                   selected ? RGB(0, 120, 215) : (it.kind == Item::Kind::Line ? Rgb(it.rgb) : RGB(64, 64, 64)));
            HBRUSH brush = it.kind == Item::Kind::Wormhole ? ::CreateSolidBrush(RGB(226, 232, 255)) : ::CreateSolidBrush(Rgb(it.rgb));
            HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, brush);
            // Left and right, or top and bottom, may come out swapped for negative sizes; a line
            // needs its two ends in this order to keep its slope.
            const int l = px(it.x), t = py(it.y), r = px(it.x + it.w), b = py(it.y + it.h);
            switch (it.kind) {
            case Item::Kind::Rect: ::Rectangle(dc, l, t, r, b); break;
            case Item::Kind::Ellipse: ::Ellipse(dc, l, t, r, b); break;
            case Item::Kind::Wormhole: {
                ::Ellipse(dc, l, t, r, b);
                LOGFONTW lf{};
                // A negative height asks for the character height rather than the cell height. 10
                // points at 96 pixels per inch, zoom 1 and scale 1 is 13.3, so -13; the label
                // grows with the zoom.
                lf.lfHeight = -static_cast<LONG>(std::lround(10.0 / 72 * perInch * zoom_ * sy));
                std::u16string face = u"DejaVu Sans";
                // The structure was zeroed, so the copied face name is already terminated.
                std::copy(face.begin(), face.end(), lf.lfFaceName);
                HFONT font = ::CreateFontIndirectW(&lf);
                HGDIOBJ oldFont = ::SelectObject(dc, font);
                ::SetTextColor(dc, RGB(40, 60, 160));
                RECT box{l, t, r, b};
                const std::u16string label = vyk::mfc::Utf8ToUtf16("\xE2\x86\x92 " + it.text);
                ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                ::SelectObject(dc, oldFont);
                ::DeleteObject(font);
                break;
            }
            case Item::Kind::Line:
                ::MoveToEx(dc, l, t, nullptr);
                ::LineTo(dc, r, b);
                break;
            case Item::Kind::Text: {
                LOGFONTW lf{};
                lf.lfHeight = -static_cast<LONG>(std::lround(it.points / 72 * perInch * zoom_ * sy));
                std::u16string face = u"DejaVu Sans";
                std::copy(face.begin(), face.end(), lf.lfFaceName);
                HFONT font = ::CreateFontIndirectW(&lf);
                HGDIOBJ oldFont = ::SelectObject(dc, font);
                ::SetTextColor(dc, selected ? RGB(0, 120, 215) : Rgb(it.rgb));
                const std::u16string text = vyk::mfc::Utf8ToUtf16(it.text);
                ::TextOutW(dc, l, t, text.c_str(), static_cast<int>(text.size()));
                ::SelectObject(dc, oldFont);
                ::DeleteObject(font);
                break;
            }
            }
            ::SelectObject(dc, oldPen);
            ::SelectObject(dc, oldBrush);
            ::DeleteObject(pen);
            ::DeleteObject(brush);
        }
        if (caption_) {
            LOGFONTW lf{};
            // zoom_ is left out here: the caption keeps its size and its corner while the scene
            // zooms.
            lf.lfHeight = -static_cast<LONG>(std::lround(9.0 / 72 * perInch * sy));
            std::u16string face = u"DejaVu Sans";
            std::copy(face.begin(), face.end(), lf.lfFaceName);
            HFONT font = ::CreateFontIndirectW(&lf);
            HGDIOBJ oldFont = ::SelectObject(dc, font);
            ::SetTextColor(dc, RGB(96, 96, 96));
            const std::u16string name = vyk::mfc::Utf8ToUtf16(scene.name);
            ::TextOutW(dc, bounds.left + static_cast<int>(6 * sx), bounds.top + static_cast<int>(4 * sy), name.c_str(), static_cast<int>(name.size()));
            ::SelectObject(dc, oldFont);
            ::DeleteObject(font);
        }
    }
    ::RestoreDC(dc, saved);
    // Drawn last and after the DC is restored, so items that reach the edge can't cover the frame.
    if (border_ > 0) {
        HBRUSH frame = ::CreateSolidBrush(RGB(128, 128, 128));
        ::FrameRect(dc, &bounds, frame);
        ::DeleteObject(frame);
    }
}

// Returns the index of the item at a client point, or -1 for none or no world. The test uses the
// item's bounding box, so the corner of an ellipse or a point beside a slanted line counts as a
// hit.
int ViewerControl::ItemAt(int px, int py) const {
    if (!world_) return -1;
    double x = 0, y = 0;
    ClientToWorld(px, py, x, y);
    const auto& items = world_->scenes[static_cast<std::size_t>(scene_)].items;
    // The topmost (last drawn) item under the point; texts take a line of their size.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        const Item& it = items[static_cast<std::size_t>(i)];
        // A text's box is estimated from its point size and length, as its item width and height
        // play no part in drawing it.
        const double w = it.kind == Item::Kind::Text ? it.points / 72 * 0.6 * static_cast<double>(it.text.size()) : it.w;
        const double h = it.kind == Item::Kind::Text ? it.points / 72 * 1.2 : it.h;
        // Sorting the edges makes items with negative sizes testable too.
        const double l = std::min(it.x, it.x + w), r = std::max(it.x, it.x + w);
        const double t = std::min(it.y, it.y + h), b = std::max(it.y, it.y + h);
        if (x >= l && x <= r && y >= t && y <= b) return i;
    }
    return -1;
}

void ViewerControl::ZoomAt(int px, int py, double factor) {
    double wx = 0, wy = 0;
    // The world point must be taken before zoom_ changes, as it depends on the old zoom.
    ClientToWorld(px, py, wx, wy);
    zoom_ = std::clamp(zoom_ * factor, 1.0 / 64, 64.0);
    // The world point under the mouse stays under it.
    RECT client{};
    GetClientRect(&client);
    const int perInch = PerInch();
    // With x_ 0, zoom 1 and 100 pixels per inch, a point 100 pixels right of the centre is world x
    // 1. After zooming to 2 that distance is only 0.5 inch, so x_ becomes 0.5. Using the clamped
    // zoom_ keeps the view still once the limit is reached.
    x_ = wx - (px - client.right / 2.0) / perInch / zoom_;
    y_ = wy - (py - client.bottom / 2.0) / perInch / zoom_;
    // The view no longer matches a named viewpoint, so the name is cleared; dragging and the arrow
    // keys do the same.
    viewpoint_.clear();
    Invalidate();
}

void ViewerControl::ShowContextMenu(int px, int py) {
    CMenu menu;
    menu.CreatePopupMenu();
    // Parent handlers get the menu as the extra argument and can add entries. If it is still empty
    // after both calls, no menu is shown.
    AfxRouteCmdMsg(GetParent(), 30221, 30255, &menu);
    AfxRouteCmdMsg(GetParent(), 30105, 30255, &menu);
    if (menu.GetMenuItemCount() == 0) return;
    POINT at{px, py};
    ClientToScreen(&at);
    // The parent is passed as the owner, so the chosen command goes to it and not to this control.
    menu.TrackPopupMenu(0, at.x, at.y, GetParent());
}

LRESULT ViewerControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const int mx = GET_X_LPARAM(lParam), my = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        RECT client{};
        GetClientRect(&client);
        Render(dc.m_hDC, client);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (!world_) return 0;
        // Without the focus the window would get no WM_KEYDOWN.
        SetFocus();
        if (mode_ == 2 || mode_ == 3) ZoomAt(mx, my, mode_ == 2 ? 2.0 : 0.5);
        else if (mode_ == 5 || mode_ == 6) dragging_ = true, dragFrom_ = POINT{mx, my}, SetCapture();
        else if (mode_ == 4) {
            const int i = ItemAt(mx, my);
            const auto& items = world_->scenes[static_cast<std::size_t>(scene_)].items;
            // Only the topmost item counts, so a wormhole covered by another shape is not entered.
            // The scene being left is remembered, so GoBack can return to it.
            if (i >= 0 && items[static_cast<std::size_t>(i)].kind == Item::Kind::Wormhole)
                EnterScene(world_->SceneIndex(items[static_cast<std::size_t>(i)].text), true);
        } else {
            // A click on empty space gives -1, which clears the selection and fires no event.
            selected_ = ItemAt(mx, my);
            Invalidate();
            if (selected_ >= 0) {
                const Item& it = world_->scenes[static_cast<std::size_t>(scene_)].items[static_cast<std::size_t>(selected_)];
                Fire(7, {Variant(it.kind == Item::Kind::Text || it.kind == Item::Kind::Wormhole ? it.text : std::string("shape"))});
            }
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!world_) return 0;
        if (dragging_ && (wParam & MK_LBUTTON) != 0) {
            const int perInch = PerInch();
            // Subtracting moves the view against the mouse, so the scene follows the pointer.
            // Dividing by the zoom turns pixels into world inches: 96 pixels at 96 per inch and
            // zoom 2 are half an inch.
            x_ -= (mx - dragFrom_.x) / static_cast<double>(perInch) / zoom_;
            y_ -= (my - dragFrom_.y) / static_cast<double>(perInch) / zoom_;
            // Each move counts from the last one; keeping the first point would add the earlier
            // distance again.
            dragFrom_ = POINT{mx, my};
            viewpoint_.clear();
            Invalidate();
        } else {
            double x = 0, y = 0;
            ClientToWorld(mx, my, x, y);
            Fire(4, {Variant(x), Variant(y), Variant(zoom_)});
        }
        return 0;
    case WM_LBUTTONUP:
        if (dragging_) ::ReleaseCapture();
        dragging_ = false;
        return 0;
    case WM_RBUTTONDOWN: ShowContextMenu(mx, my); return 0;
    case WM_MOUSEWHEEL:
        if (world_ && wheelStep_ > 0) {
            POINT at{mx, my};
            // Wheel messages carry screen coordinates, unlike the other mouse messages here, and
            // ZoomAt expects client ones.
            ScreenToClient(&at);
            // The two factors are inverses, so a notch back undoes a notch forward within the zoom
            // limits: step 25 gives 1.25 and 0.8.
            ZoomAt(at.x, at.y, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 + wheelStep_ / 100.0 : 1 / (1 + wheelStep_ / 100.0));
        }
        return 0;
    case WM_KEYDOWN: {
        // Checked before world_, so the help text is available with nothing loaded.
        if (wParam == VK_F1) {
            Fire(6, {Variant("Viewer keys: arrows move the view, + and - zoom, Home restores it, Backspace goes back a scene.")});
            return 0;
        }
        if (!world_) return 0;
        // A quarter inch on the screen at any zoom: at zoom 2 it is 0.125 world inch.
        const double step = 0.25 / zoom_;
        RECT client{};
        GetClientRect(&client);
        switch (wParam) {
        case 0x25: x_ -= step; break;  // left
        case 0x27: x_ += step; break;  // right
        case 0x26: y_ -= step; break;  // up
        case 0x28: y_ += step; break;  // down
        case 0x6B:
        // Plus on the keypad or the main keys zooms about the centre, and minus uses 0.8, the
        // inverse of 1.25. These cases return at once because ZoomAt, RestoreZoom and GoBack set
        // the viewpoint name and repaint themselves; clearing the name below would lose the one
        // RestoreZoom sets.
        case 0xBB: ZoomAt(client.right / 2, client.bottom / 2, 1.25); return 0;
        case 0x6D:
        case 0xBD: ZoomAt(client.right / 2, client.bottom / 2, 0.8); return 0;
        case 0x24: RestoreZoom(); return 0;
        case 0x08: GoBack(1); return 0;
        default: return 0;
        }
        viewpoint_.clear();
        Invalidate();
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

} // namespace vyk::lumviewer
