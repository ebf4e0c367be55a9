// The charting family's viewer control: shows one world at a time, navigates its scenes and
// viewpoints, prints it, and tells its container what happens through events.
//
// Stands in for the family's viewer control (an ActiveX control outside the system), class id
// kViewerClsid. The control is a child window of its container, which reaches it through the
// dispatch ids the container's wrapper uses (see the table in control.cpp) and receives its
// events as CN_EVENT command messages (AFX_EVENT) with these ids: 1 error (code, text),
// 2 downloading (scene, x, y, zoom, FALSE), 3 scene reached (scene, x, y, zoom), 4 mouse at
// (x, y, zoom), 6 status text, 7 selection text. Worlds load synchronously, so the cancel
// command has nothing to stop and the busy question answers false. Navigation modes: 0 select,
// 2 zoom in, 3 zoom out, 4 enter wormhole, 5 grab canvas and 6 pan (both drag the view).
// The context menu (right button) is the container's: the control asks it to fill menus 30221
// and 30105 (notification 30255, the CMenu as extra) and shows what it gets. Printing lays the
// view out by the framework's page setup, which the page setup print action edits; the print
// preview shows that page in the container's frame in place of its view. State: per control;
// user-interface thread only.
#pragma once

#include "platform/lumviewer/world.h"
#include "platform/mfc/docview.h"

#include <map>
#include <optional>
#include <string>

namespace vyk::lumviewer {

inline constexpr const char* kViewerClsid = "{7CC53A89-4D5B-11D4-8261-00C04F6BCBA2}";

// Registers the control class (once per process; again after UnregisterControlClass).
void RegisterViewerControl();

class ViewerDispatch;

class ViewerControl : public CWnd {
public:
    ViewerControl();
    ~ViewerControl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // What the dispatch interface does (see control.cpp for the ids).
    void Open(const std::string& location);
    void Refresh();
    bool GetViewpoint(std::string& name, double& x, double& y, double& zoom) const;
    void JumpToNextViewpoint();
    void RestoreZoom();
    bool HasWormholes() const;
    bool CanGoBack(short& count) const;
    bool GoBack(short count);
    short Mode() const { return mode_; }
    void SetMode(short mode);
    bool HasSelection() const { return selected_ >= 0; }
    bool PrintAction(long action);
    bool PrintPreview();
    bool SetOption(long id, const std::string& value);
    const std::string& Location() const { return location_; }
    short border_ = 1;          // the frame drawn around the view, in pixels
    bool caption_ = true;       // the scene's name shown at the top
    short wheelStep_ = 25;      // percent of zoom a wheel notch changes (0: none)

    // Draws the view (client-sized) into bounds of dc, scaled.
    void Render(HDC dc, const RECT& bounds) const;
    // The world point under a client pixel.
    void ClientToWorld(int px, int py, double& x, double& y) const;

private:
    friend class ViewerDispatch;
    friend struct ViewerClass;
    void Fire(vyk::com::DISPID id, std::vector<vyk::com::Variant> args);
    void Error(short code, const std::string& text);
    void EnterScene(int index, bool remember);
    void ZoomAt(int px, int py, double factor);
    int ItemAt(int px, int py) const;
    void ShowContextMenu(int px, int py);
    // What printing and its preview draw: the view (or only the selected item) on page 1.
    bool PrintPage(CDC& dc, const CRect& page, UINT number, int only);
    std::string PrintTitle() const;
    // The container's frame, where the print preview is shown.
    CFrameWnd* Frame() const;

    std::optional<World> world_;
    std::string location_;
    int scene_ = 0;
    std::vector<int> history_;  // scenes to go back to, oldest first
    double x_ = 0, y_ = 0, zoom_ = 1;
    std::string viewpoint_;     // the viewpoint shown, empty once moved off it
    std::size_t nextViewpoint_ = 0;
    short mode_ = 0;
    int selected_ = -1;
    bool dragging_ = false;
    POINT dragFrom_{0, 0};
    std::map<long, std::string> options_;
    vyk::com::ComPtr<ViewerDispatch> dispatch_;  // its window is cleared when the control goes
};

} // namespace vyk::lumviewer
