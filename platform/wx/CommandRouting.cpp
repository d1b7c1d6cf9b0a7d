/*
 * Sends commands and state queries into a target chain, whose default target declines everything.
 */
#include "CommandRouting.h"

bool CCmdTarget::OnCmdMsg(int, CmdCode, CommandUI*)
{
    return false;
}

namespace zqm {

bool RunCommand(CCmdTarget& first, int id)
{
    return first.OnCmdMsg(id, CmdCode::Run, nullptr);
}

CommandUI QueryCommandState(CCmdTarget& first, int id)
{
    CommandUI ui(id);
    if (first.OnCmdMsg(id, CmdCode::Update, &ui))
        return ui;
    // Probe never touches ui, so null is enough here.
    ui.Enable(first.OnCmdMsg(id, CmdCode::Probe, nullptr));
    return ui;
}

} // namespace zqm
