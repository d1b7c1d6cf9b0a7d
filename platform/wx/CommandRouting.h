#pragma once
// Command routing and command state: the mechanism that menus, toolbar
// buttons and accelerators rest on.
//
// A command, and the question whether it is available, is offered to a chain
// of command targets: the view first, then the frame, then the application.
// Each target looks the command up in its command map, a table that binds a
// command ID to a member handler and, optionally, to a state handler. The
// state of an item is decided in two passes over the whole chain, so that a
// state handler anywhere wins over a plain command handler: first the state
// handlers are asked; when none has an entry, the item is enabled exactly
// when some target has a handler for the command. A command that nothing
// handles is therefore disabled, without anyone listing it.

#include <cstddef>

enum class CmdCode {
    Run,     // run the command's handler
    Update,  // let the command's state handler set its state
    Probe,   // only say whether a handler for the command exists
};

// The state of one menu item or toolbar button while it is being updated.
class CommandUI {
public:
    explicit CommandUI(int id) : m_id(id) {}
    int id() const { return m_id; }

    void Enable(bool on = true) { m_enabled = on; }
    void SetCheck(bool on) { m_checkSet = true; m_checked = on; }

    bool enabled() const { return m_enabled; }
    bool checkSet() const { return m_checkSet; }
    bool checked() const { return m_checked; }

private:
    int m_id;
    bool m_enabled = false;
    bool m_checkSet = false;
    bool m_checked = false;
};

// One row of a command map. Either handler may be null, not both.
template <class T>
struct CommandEntry {
    int id;
    void (T::*onCommand)();
    void (T::*onUpdate)(CommandUI&);
};

// Something that commands can be offered to. OnCmdMsg returns true when this
// target, or one it passes the command on to, took it: ran it (Run), set its
// state (Update, ui is not null) or has a handler for it (Probe).
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual bool OnCmdMsg(int id, CmdCode code, CommandUI* ui);
};

// Looks id up in one target's map and acts on it as code asks. Returns
// whether the map took the command.
template <class T, std::size_t N>
bool DispatchCommand(T& target, const CommandEntry<T> (&map)[N], int id, CmdCode code,
                     CommandUI* ui)
{
    for (const CommandEntry<T>& entry : map) {
        if (entry.id != id)
            continue;
        switch (code) {
        case CmdCode::Run:
            if (entry.onCommand) {
                (target.*entry.onCommand)();
                return true;
            }
            break;
        case CmdCode::Update:
            if (entry.onUpdate && ui) {
                (target.*entry.onUpdate)(*ui);
                return true;
            }
            break;
        case CmdCode::Probe:
            if (entry.onCommand)
                return true;
            break;
        }
    }
    return false;
}

namespace zqm {

// Runs the command through the chain that starts at first; false when no
// target has a handler for it.
bool RunCommand(CCmdTarget& first, int id);

// The state of the command's menu item or button, asked of the chain that
// starts at first.
CommandUI QueryCommandState(CCmdTarget& first, int id);

} // namespace zqm
