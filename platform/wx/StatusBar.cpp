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
    return true;
}

bool CStatusBar::SetIndicators(const std::vector<StatusPane>& panes)
{
    std::vector<int> widths;
    for (const StatusPane& pane : panes) {
        LockKey key;
        if (pane.id == ID_SEPARATOR)
            widths.push_back(-1);
        else if (LockOfIndicator(pane.id, key))
            widths.push_back(GetTextExtent(pane.text).x + 2 * GetCharWidth());
        else
            return false;
    }
    m_panes = panes;
    SetFieldsCount(static_cast<int>(widths.size()), widths.data());
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == ID_SEPARATOR)
            SetStatusText(m_panes[i].text, static_cast<int>(i));
    }
    UpdateIndicators();
    return true;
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
