/*
 * Looks up texts by ID in one constant table and splits command entries at their line feed. Both
 * command functions go through LoadString, so an unknown ID yields empty text everywhere and
 * callers need no check of their own.
 */
#include "StringTable.h"

#include "Resource.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Only the entries that something in the program shows. The commands that
// have no entry (open, save, mirror, open .geom) show an empty prompt.
const StringEntry kStringTable[] = {
    { IDR_MAINFRAME, "ZQMViewer" },
    { AFX_IDS_APP_TITLE, "ZQMViewer" },
    { AFX_IDS_IDLEMESSAGE, "Ready" },
    { ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy" },
    { ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut" },
    { ID_EDIT_PASTE, "Insert Clipboard contents\nPaste" },
    { ID_EDIT_UNDO, "Undo the last action\nUndo" },
    { ID_APP_ABOUT, "Display program information, version number and copyright\nAbout" },
    { ID_APP_EXIT, "Quit the application; prompts to save documents\nExit" },
    { ID_NEXT_PANE, "Switch to the next window pane\nNext Pane" },
    { ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane" },
    { ID_INDICATOR_CAPS, "CAP" },
    { ID_INDICATOR_NUM, "NUM" },
    { ID_INDICATOR_SCRL, "SCRL" },
    { ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar" },
    { ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar" },
};

} // namespace

namespace zqm {

std::string LoadString(int id)
{
    // The first match wins, so a second row with the same ID would never be seen.
    for (const StringEntry& entry : kStringTable) {
        if (entry.id == id)
            return entry.text;
    }
    return std::string();
}

std::string CommandPrompt(int id)
{
    const std::string text = LoadString(id);
    // Without a line feed find gives npos, and substr then keeps the whole text: "CAP" stays
    // "CAP".
    return text.substr(0, text.find('\n'));
}

std::string CommandTooltip(int id)
{
    const std::string text = LoadString(id);
    // "Insert Clipboard contents\nPaste" gives "Paste". The npos case is handled apart, because
    // npos + 1 wraps to 0 and would return the whole entry.
    const size_t lineFeed = text.find('\n');
    return lineFeed == std::string::npos ? std::string() : text.substr(lineFeed + 1);
}

} // namespace zqm
