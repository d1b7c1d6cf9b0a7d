#include "ModelView.h"

#include <wx/dcclient.h>

namespace {

MousePoint ToMousePoint(const wxPoint& position)
{
    MousePoint point;
    point.x = position.x;
    point.y = position.y;
    return point;
}

} // namespace

void CModelView::RenderScene()
{
    if (!m_bRenderReady)
        return;
    MouseState mouse;
    mouse.leftPrev = m_ptLeftPrev;
    mouse.leftCur = m_ptLeftCur;
    mouse.rightPrev = m_ptRightPrev;
    mouse.rightCur = m_ptRightCur;
    mouse.leftDown = m_bLeftDown;
    mouse.rightDown = m_bRightDown;
    RenderFrame(m_pModel.get(), mouse);
    m_ptLeftPrev = mouse.leftPrev;
    m_ptRightPrev = mouse.rightPrev;
    SwapBuffers();
}

// The paint DC only opens and closes the paint cycle; the frame is drawn
// through the GL context.
void CModelView::OnPaint(wxPaintEvent&)
{
    wxPaintDC paintCycle(this);
    RenderScene();
}

// Every movement renders a frame, with or without a button held.
void CModelView::OnMouseMove(wxMouseEvent& event)
{
    OnMovement(ToMousePoint(event.GetPosition()));
}

void CModelView::OnMovement(const MousePoint& position)
{
    if (m_bLeftDown)
        m_ptLeftCur = position;
    if (m_bRightDown)
        m_ptRightCur = position;
    RenderScene();
}

// While frames take long to draw, the toolkit merges queued movements and
// may drop the last ones before a release. The pointer did travel to where
// the button was released, so a release away from the point last seen
// counts as that movement first; a drag then turns or moves the model by
// all of its travel.
void CModelView::CatchUpWithRelease(const wxMouseEvent& event)
{
    const MousePoint position = ToMousePoint(event.GetPosition());
    const auto movedFrom = [&](const MousePoint& point) {
        return point.x != position.x || point.y != position.y;
    };
    if ((m_bLeftDown && movedFrom(m_ptLeftCur)) || (m_bRightDown && movedFrom(m_ptRightCur)))
        OnMovement(position);
}

// A press also makes its point the current one, so that a frame drawn
// before the first movement of a drag applies no travel left over from the
// previous drag.
void CModelView::OnLButtonDown(wxMouseEvent& event)
{
    m_bLeftDown = true;
    m_ptLeftPrev = m_ptLeftCur = ToMousePoint(event.GetPosition());
}

void CModelView::OnLButtonUp(wxMouseEvent& event)
{
    CatchUpWithRelease(event);
    m_bLeftDown = false;
}

void CModelView::OnRButtonDown(wxMouseEvent& event)
{
    m_bRightDown = true;
    m_ptRightPrev = m_ptRightCur = ToMousePoint(event.GetPosition());
}

void CModelView::OnRButtonUp(wxMouseEvent& event)
{
    CatchUpWithRelease(event);
    m_bRightDown = false;
}
