#include "StatusBar.h"

#include "LockKeys.h"
#include "StandardIds.h"
#include "ToolkitIds.h"

namespace {

bool LockOfIndicator(int id, LockKey& key)
{
    switch (id) {
    case ID_INDICATOR_CAPS: key = LockKey::Caps; return true;
    case ID_INDICATOR_NUM: key = LockKey::Num; return true;
    case ID_INDICATOR_SCRL: key = LockKey::Scroll; return true;
    default: return false;
    }
}

} // namespace

bool CStatusBar::Create(wxWindow* frame, int id)
{
    if (!wxStatusBar::Create(frame, ToToolkitId(id), wxSTB_DEFAULT_STYLE))
        return false;
    Bind(wxEVT_IDLE, &CStatusBar::OnIdle, this);
    Bind(wxEVT_SIZE, &CStatusBar::OnSize, this);
    return true;
}

bool CStatusBar::SetIndicators(const std::vector<StatusPane>& panes)
{
    for (const StatusPane& pane : panes) {
        LockKey key;
        if (pane.id != ID_SEPARATOR && !LockOfIndicator(pane.id, key))
            return false;
    }
    m_panes = panes;
    SetFieldsCount(static_cast<int>(m_panes.size()));
    // Every pane in a sunken frame of its own, so that the indicators read as
    // separate panes also while they are blank.
    const std::vector<int> styles(m_panes.size(), wxSB_SUNKEN);
    SetStatusStyles(static_cast<int>(styles.size()), styles.data());
    FitPanesToTheirTexts();
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == ID_SEPARATOR)
            SetStatusText(m_panes[i].text, static_cast<int>(i));
    }
    UpdateIndicators();
    return true;
}

// The bar draws a pane's text inside the pane's margins and, in the last
// pane, to the left of the size grip, and cuts what does not fit to an
// ellipsis. So each indicator gets its text's width in the bar's own font,
// the margins and, for the last, the grip; the grip is as wide as the bar is
// high, so the widths follow the bar's height.
void CStatusBar::FitPanesToTheirTexts()
{
    const int margins = 2 * (GetBorderX() + GetCharWidth());
    const int grip = HasFlag(wxSTB_SIZEGRIP) ? GetSize().y : 0;
    std::vector<int> widths;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == ID_SEPARATOR)
            widths.push_back(-1);
        else
            widths.push_back(GetTextExtent(m_panes[i].text).x + margins +
                             (i + 1 == m_panes.size() ? grip : 0));
    }
    if (!widths.empty())
        SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    m_fittedHeight = GetSize().y;
}

void CStatusBar::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (GetSize().y != m_fittedHeight)
        FitPanesToTheirTexts();
}

void CStatusBar::UpdateIndicators()
{
    for (size_t i = 0; i < m_panes.size(); ++i) {
        LockKey key;
        if (!LockOfIndicator(m_panes[i].id, key))
            continue;
        const wxString text = IsLockOn(key) ? m_panes[i].text : wxString();
        if (GetStatusText(static_cast<int>(i)) != text)
            SetStatusText(text, static_cast<int>(i));
    }
}

void CStatusBar::OnIdle(wxIdleEvent& event)
{
    UpdateIndicators();
    event.Skip();
}
