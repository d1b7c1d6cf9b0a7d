#pragma once
// The frame's status bar: the message pane, which shows the idle message or
// the prompt of the highlighted menu item or toolbar button, followed by
// lock-key indicators that show their text while their lock is on.

#include <wx/statusbr.h>

#include <string>
#include <vector>

// One pane: the message pane (ID_SEPARATOR) with the idle message as its
// text, or an indicator (ID_INDICATOR_CAPS, _NUM, _SCRL) with its text.
struct StatusPane {
    int id;
    wxString text;
};

class CStatusBar : public wxStatusBar {
public:
    CStatusBar() = default;

    // Creates the bar as the frame's status bar; id is one of the design's IDs.
    bool Create(wxWindow* frame, int id);

    // Sets the panes in order, each drawn sunken. The message pane takes the
    // free width, each indicator is as wide as its whole text needs. False
    // for an unknown pane ID.
    bool SetIndicators(const std::vector<StatusPane>& panes);

    // Shows each indicator's text while its lock is on and blanks it
    // otherwise. Runs by itself whenever the program is idle.
    void UpdateIndicators();

private:
    void FitPanesToTheirTexts();
    void OnIdle(wxIdleEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<StatusPane> m_panes;
    int m_fittedHeight = -1;  // the bar's height when the panes were last fitted
};
