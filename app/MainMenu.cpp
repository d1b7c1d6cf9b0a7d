/*
 * Builds the menu bar and the key table from the program's command IDs, turning each into a
 * toolkit ID on the way. Menu texts are written here, while the prompts come from the string
 * table. Both functions use the same conversion, so a menu item and a key for one command arrive
 * under the same ID.
 */
#include "MainMenu.h"

#include "Resource.h"
#include "StringTable.h"
#include "ToolkitIds.h"
#include "ToolkitText.h"

#include <wx/menu.h>

#include <iterator>

namespace {

void AddItem(wxMenu* menu, int id, const char* text, wxItemKind kind = wxITEM_NORMAL)
{
    // A command without a string table entry, such as ID_FILE_OPEN, gets an empty prompt.
    menu->Append(ToToolkitId(id), TextFromUtf8(text), TextFromUtf8(zqm::CommandPrompt(id)), kind);
}

} // namespace

wxMenuBar* CreateMainMenu()
{
    wxMenu* file = new wxMenu;
    AddItem(file, ID_FILE_OPEN, "Открыть");
    AddItem(file, ID_FILE_OPEN_GEOM, "Открыть.geom");
    AddItem(file, ID_FILE_SAVE, "Сохранить");
    AddItem(file, ID_APP_EXIT, "Выход");

    wxMenu* edit = new wxMenu;
    // The part after the tab is shown as the item's shortcut; the same key also stands in the
    // table below.
    AddItem(edit, ID_EDIT_UNDO, "Отменить\tCtrl+Z");
    edit->AppendSeparator();
    AddItem(edit, ID_EDIT_CUT, "Вырезать\tCtrl+X");
    AddItem(edit, ID_EDIT_COPY, "Копировать\tCtrl+C");
    AddItem(edit, ID_EDIT_PASTE, "Встпвить\tCtrl+V");

    wxMenu* view = new wxMenu;
    // The kind is fixed when the item is made; only a check item can show a mark later.
    AddItem(view, ID_VIEW_TOOLBAR, "Панель инструментов", wxITEM_CHECK);
    AddItem(view, ID_VIEW_STATUS_BAR, "Панель статуса", wxITEM_CHECK);

    wxMenu* help = new wxMenu;
    AddItem(help, ID_APP_ABOUT, "О ZQM Viewer");

    // Each menu belongs to the bar once appended, and the bar to whoever receives it.
    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(file, TextFromUtf8("Файл"));
    menuBar->Append(edit, TextFromUtf8("Редактировать"));
    menuBar->Append(view, TextFromUtf8("Вид"));
    menuBar->Append(help, TextFromUtf8("Помощь"));
    return menuBar;
}

wxAcceleratorTable CreateMainAccelerators()
{
    // Undo, Cut, Copy and Paste have two keys each, such as Ctrl+C and Ctrl+Insert for Copy; the
    // menu shows just the Ctrl and letter one.
    const struct {
        int flags;
        int key;
        int command;
    } keys[] = {
        { wxACCEL_CTRL, 'C', ID_EDIT_COPY },
        { wxACCEL_CTRL, 'V', ID_EDIT_PASTE },
        { wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO },
        { wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT },
        { wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE },
        { wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE },
        { wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY },
        { wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE },
        { wxACCEL_CTRL, 'X', ID_EDIT_CUT },
        { wxACCEL_CTRL, 'Z', ID_EDIT_UNDO },
    };
    // Sized from the table above, so a new key needs only a new row.
    wxAcceleratorEntry entries[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i)
        entries[i].Set(keys[i].flags, keys[i].key, ToToolkitId(keys[i].command));
    return wxAcceleratorTable(static_cast<int>(std::size(keys)), entries);
}
