// The real main window as the program starts it: command routing and the
// enabled state of every command, the menu, keys, toolbar, status bar, the
// View toggles, focus, the About box and Exit.

#include "test_app_process.h"
#include "test_app_support.h"

#include "AboutBox.h"
#include "MessageBox.h"
#include "ProjectInfo.h"
#include "CommandRouting.h"
#include "Resource.h"
#include "StatusBar.h"
#include "ToolkitIds.h"

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <X11/XKBlib.h>

#include <atomic>
#include <map>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace zqmtest;
using zqm::QueryCommandState;
using zqm::RunCommand;

enum class Owner { Nobody, View, Frame, App };

struct CommandCase {
    int id;
    const char* name;
    Owner owner;
};

// Every command ID of the program and the target whose handler takes it.
const CommandCase kCommands[] = {
    { ID_FILE_OPEN, "ID_FILE_OPEN", Owner::View },
    { ID_FILE_OPEN_GEOM, "ID_FILE_OPEN_GEOM", Owner::Nobody },
    { ID_FILE_SAVE, "ID_FILE_SAVE", Owner::View },
    { ID_APP_EXIT, "ID_APP_EXIT", Owner::App },
    { ID_EDIT_UNDO, "ID_EDIT_UNDO", Owner::Nobody },
    { ID_EDIT_CUT, "ID_EDIT_CUT", Owner::Nobody },
    { ID_EDIT_COPY, "ID_EDIT_COPY", Owner::Nobody },
    { ID_EDIT_PASTE, "ID_EDIT_PASTE", Owner::Nobody },
    { ID_NEXT_PANE, "ID_NEXT_PANE", Owner::Nobody },
    { ID_PREV_PANE, "ID_PREV_PANE", Owner::Nobody },
    { ID_VIEW_TOOLBAR, "ID_VIEW_TOOLBAR", Owner::Frame },
    { ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR", Owner::Frame },
    { ID_APP_ABOUT, "ID_APP_ABOUT", Owner::App },
    { ID_MODEL_MIRROR, "ID_MODEL_MIRROR", Owner::View },
};

void RunShell(const std::string& command);

class MainFrame : public AppFixture {
protected:
    wxMenuBar* MenuBar() { return frame->GetMenuBar(); }
    wxAuiToolBar* ToolBar() { return frame->GetToolBarWindow(); }
    CStatusBar* StatusBar() { return frame->GetStatusBarWindow(); }

    // Brings the frame to the front with the keyboard focus, as a click on
    // its caption would.
    void Activate()
    {
        frame->Raise();
        RunShell("xdotool search --onlyvisible --pid " + std::to_string(getpid()) +
                 " --name '^ZQMViewer$' windowactivate --sync");
        ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
    }

};

void RunShell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(MainFrame, EveryCommandIsTakenByItsOwnerAndEnabledExactlyWhenOneExists)
{
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(view->OnCmdMsg(command.id, CmdCode::Probe, nullptr), command.owner == Owner::View);
        EXPECT_EQ(frame->CFrameBase::OnCmdMsg(command.id, CmdCode::Probe, nullptr),
                  command.owner == Owner::Frame || command.owner == Owner::App);
        EXPECT_EQ(App().OnCmdMsg(command.id, CmdCode::Probe, nullptr), command.owner == Owner::App);
        EXPECT_EQ(QueryCommandState(*frame, command.id).enabled(), command.owner != Owner::Nobody);
    }
}

TEST_F(MainFrame, MenuItemsAndButtonsShowTheRoutedState)
{
    frame->DoMenuUpdates();
    ToolBar()->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    int menuItems = 0;
    int buttons = 0;
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        const int toolkitId = ToToolkitId(command.id);
        if (MenuBar()->FindItem(toolkitId)) {
            ++menuItems;
            EXPECT_EQ(MenuBar()->IsEnabled(toolkitId), command.owner != Owner::Nobody);
        }
        if (ToolBar()->FindTool(toolkitId)) {
            ++buttons;
            EXPECT_EQ(ToolBar()->GetToolEnabled(toolkitId), command.owner != Owner::Nobody);
        }
    }
    EXPECT_EQ(menuItems, 11);
    EXPECT_EQ(buttons, 5);
}

TEST_F(MainFrame, StatesDoNotDependOnAModelBeingLoaded)
{
    ModelPtr model = CreateModel();
    ModelViewTestAccess::SetModel(*view, std::move(model));
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(QueryCommandState(*frame, command.id).enabled(), command.owner != Owner::Nobody);
    }
}

TEST_F(MainFrame, UnhandledCommandsRunNothing)
{
    for (const CommandCase& command : kCommands) {
        if (command.owner == Owner::Nobody) {
            EXPECT_FALSE(RunCommand(*frame, command.id)) << command.name;
        }
    }
}

TEST_F(MainFrame, MenuCarriesItsTextsExactly)
{
    const char* const titles[] = { "Файл", "Редактировать", "Вид", "Помощь" };
    ASSERT_EQ(MenuBar()->GetMenuCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(MenuBar()->GetMenuLabelText(i).utf8_string(), titles[i]);

    const struct {
        size_t menu;
        int id;
        const char* label;
    } items[] = {
        { 0, ID_FILE_OPEN, "Открыть" },
        { 0, ID_FILE_OPEN_GEOM, "Открыть.geom" },
        { 0, ID_FILE_SAVE, "Сохранить" },
        { 0, ID_APP_EXIT, "Выход" },
        { 1, ID_EDIT_UNDO, "Отменить\tCtrl+Z" },
        { 1, -1, "" },
        { 1, ID_EDIT_CUT, "Вырезать\tCtrl+X" },
        { 1, ID_EDIT_COPY, "Копировать\tCtrl+C" },
        { 1, ID_EDIT_PASTE, "Встпвить\tCtrl+V" },
        { 2, ID_VIEW_TOOLBAR, "Панель инструментов" },
        { 2, ID_VIEW_STATUS_BAR, "Панель статуса" },
        { 3, ID_APP_ABOUT, "О ZQM Viewer" },
    };
    std::vector<size_t> position(4, 0);
    for (const auto& item : items) {
        SCOPED_TRACE(item.label);
        wxMenu* menu = MenuBar()->GetMenu(item.menu);
        ASSERT_LT(position[item.menu], menu->GetMenuItemCount());
        const wxMenuItem* entry = menu->FindItemByPosition(position[item.menu]++);
        if (item.id < 0) {
            EXPECT_TRUE(entry->IsSeparator());
            continue;
        }
        EXPECT_EQ(entry->GetId(), ToToolkitId(item.id));
        EXPECT_EQ(entry->GetItemLabel().utf8_string(), item.label);
        EXPECT_EQ(entry->IsCheckable(), item.menu == 2);
    }
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(position[i], MenuBar()->GetMenu(i)->GetMenuItemCount());
}

TEST_F(MainFrame, CaptionAndIcon)
{
    EXPECT_EQ(frame->GetTitle(), "ZQMViewer");
    const wxIconBundle& icons = frame->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 3u);
    for (const int size : { 16, 32, 48 }) {
        const wxIcon icon = icons.GetIconOfExactSize(wxSize(size, size));
        EXPECT_TRUE(icon.IsOk()) << size;
    }
}

TEST_F(MainFrame, ToolbarHoldsItsButtonsInOrderWithTooltipsAndPrompts)
{
    const struct {
        int id;
        const char* tooltip;
        const char* prompt;
    } buttons[] = {
        { ID_EDIT_CUT, "Cut", "Cut the selection and put it on the Clipboard" },
        { ID_EDIT_COPY, "Copy", "Copy the selection and put it on the Clipboard" },
        { ID_EDIT_PASTE, "Paste", "Insert Clipboard contents" },
        { -1, "", "" },
        { ID_APP_ABOUT, "About", "Display program information, version number and copyright" },
        { ID_MODEL_MIRROR, "", "" },
    };
    ASSERT_EQ(ToolBar()->GetToolCount(), static_cast<int>(std::size(buttons)));
    for (size_t i = 0; i < std::size(buttons); ++i) {
        SCOPED_TRACE(i);
        const wxAuiToolBarItem* tool = ToolBar()->FindToolByIndex(static_cast<int>(i));
        if (buttons[i].id < 0) {
            EXPECT_EQ(tool->GetKind(), wxITEM_SEPARATOR);
            continue;
        }
        EXPECT_EQ(tool->GetId(), ToToolkitId(buttons[i].id));
        EXPECT_EQ(tool->GetShortHelp().utf8_string(), buttons[i].tooltip);
        EXPECT_EQ(tool->GetLongHelp().utf8_string(), buttons[i].prompt);
        EXPECT_TRUE(tool->GetBitmapBundle().IsOk());
    }
}

// The share of a picture's opaque pixels that the predicate holds for.
double ColourShare(const wxImage& image, const std::function<bool(int, int, int)>& holds)
{
    int opaque = 0, held = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (image.HasAlpha() && image.GetAlpha(x, y) < 128)
                continue;
            ++opaque;
            held += holds(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
        }
    }
    return opaque ? static_cast<double>(held) / opaque : 0;
}

// Whether the picture's shape is the same mirrored left to right.
bool MirrorSymmetric(const wxImage& image)
{
    if (!image.HasAlpha())
        return false;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth() / 2; ++x) {
            const int m = image.GetWidth() - 1 - x;
            if (std::abs(image.GetAlpha(x, y) - image.GetAlpha(m, y)) > 40)
                return false;
        }
    }
    return true;
}

// Every button shows the program's own picture of its subject, 16 by 15
// pixels, with versions drawn for twice and three times that size.
TEST_F(MainFrame, ToolbarButtonsShowTheirOwnPicturesAtEverySize)
{
    const auto red = [](int r, int g, int b) { return r > 150 && g < 90 && b < 90; };
    const auto white = [](int r, int g, int b) { return r > 230 && g > 230 && b > 230; };
    const auto blue = [](int r, int, int b) { return b > 100 && b > r + 50; };
    const auto brown = [](int r, int g, int b) { return r > 120 && r < 210 && g > 80 && g < 150 && b < 90; };
    const auto yellow = [](int r, int g, int b) { return r > 200 && g > 170 && b < 90; };
    const struct {
        int id;
        const char* subject;
        std::function<bool(const wxImage&)> shows;
    } pictures[] = {
        { ID_EDIT_CUT, "scissors with red finger loops",
          [&](const wxImage& p) { return ColourShare(p, red) > 0.25 && ColourShare(p, blue) == 0; } },
        { ID_EDIT_COPY, "two white pages with blue lines",
          [&](const wxImage& p) { return ColourShare(p, white) > 0.4 && ColourShare(p, blue) > 0.05; } },
        { ID_EDIT_PASTE, "a brown clipboard with a page",
          [&](const wxImage& p) { return ColourShare(p, brown) > 0.15 && ColourShare(p, white) > 0.15; } },
        { ID_APP_ABOUT, "a yellow question mark",
          [&](const wxImage& p) { return ColourShare(p, yellow) > 0.3 && ColourShare(p, red) == 0; } },
        { ID_MODEL_MIRROR, "a blue arrow, the same both ways",
          [&](const wxImage& p) { return ColourShare(p, blue) > 0.7 && MirrorSymmetric(p); } },
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.subject);
        const wxAuiToolBarItem* tool = ToolBar()->FindTool(ToToolkitId(picture.id));
        ASSERT_NE(tool, nullptr);
        const wxBitmapBundle& bundle = tool->GetBitmapBundle();
        EXPECT_EQ(bundle.GetDefaultSize(), wxSize(16, 15));
        for (const wxSize size : { wxSize(16, 15), wxSize(32, 30), wxSize(48, 45) }) {
            SCOPED_TRACE(size.x);
            const wxBitmap bitmap = bundle.GetBitmap(size);
            ASSERT_EQ(bitmap.GetSize(), size);
            const wxImage image = bitmap.ConvertToImage();
            EXPECT_TRUE(picture.shows(image))
                << "white " << ColourShare(image, white) << ", blue " << ColourShare(image, blue)
                << ", red " << ColourShare(image, red) << ", brown " << ColourShare(image, brown)
                << ", yellow " << ColourShare(image, yellow) << ", symmetric " << MirrorSymmetric(image);
        }
    }
}

TEST_F(MainFrame, ToolbarStartsDockedAtTheTopAndMayDockAnywhereOrFloat)
{
    EXPECT_EQ(frame->GetControlBarDock(ToolBar()), wxAUI_DOCK_TOP);
    const wxAuiPaneInfo& pane = wxAuiManager::GetManager(frame)->GetPane(ToolBar());
    ASSERT_TRUE(pane.IsOk());
    EXPECT_TRUE(pane.IsTopDockable());
    EXPECT_TRUE(pane.IsBottomDockable());
    EXPECT_TRUE(pane.IsLeftDockable());
    EXPECT_TRUE(pane.IsRightDockable());
    EXPECT_TRUE(pane.IsFloatable());
    // The gripper is the toolbar's own.
    EXPECT_TRUE(ToolBar()->GetGripperVisible());
}

// Drags with the mouse through the X server from one screen point to
// another in small steps, the button held. The toolkit follows a drag as it
// happens, so it goes on taking events while another thread moves the mouse.
void DragWithTheMouse(const wxPoint& from, const wxPoint& to)
{
    std::string command = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                          " mousedown 1";
    for (int step = 1; step <= 20; ++step) {
        const wxPoint at = from + (to - from) * step / 20;
        command += " sleep 0.05 mousemove " + std::to_string(at.x) + " " + std::to_string(at.y);
    }
    std::atomic<int> status(-1);
    std::thread mouse([&] { status = std::system((command + " sleep 0.3 mouseup 1").c_str()); });
    WaitUntil([&] { return status >= 0; }, 15000);
    mouse.join();
    ASSERT_EQ(status, 0) << command;
}

// Where a user takes the docked toolbar to drag it: its gripper, at the
// start of the bar along its length.
wxPoint GripperOf(const wxWindow* bar)
{
    const wxSize size = bar->GetClientSize();
    return bar->ClientToScreen(size.x >= size.y ? wxPoint(3, size.y / 2) : wxPoint(size.x / 2, 3));
}

// Dragged by its gripper with the mouse out over the desktop, the toolbar
// floats in a small frame with a caption bar; dragged by that caption to
// any edge of the frame, it docks there again, beside the view. Every move
// is a real drag of the pointer.
TEST_F(MainFrame, ToolbarFloatsWhenDraggedByItsGripperAndDocksAtEveryEdge)
{
    Activate();
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    const wxPoint away(client.GetRight() - client.width / 4, client.GetBottom() - client.height / 4);
    const struct {
        int dock;
        wxPoint drop;
        std::function<bool()> besideTheView;
    } edges[] = {
        { wxAUI_DOCK_LEFT, wxPoint(client.x + 6, client.y + client.height / 2),
          [&] { return ToolBar()->GetScreenRect().GetRight() < view->GetScreenPosition().x; } },
        { wxAUI_DOCK_RIGHT, wxPoint(client.GetRight() - 6, client.y + client.height / 2),
          [&] { return ToolBar()->GetScreenPosition().x > view->GetScreenRect().GetRight(); } },
        { wxAUI_DOCK_BOTTOM, wxPoint(client.x + client.width / 3, client.GetBottom() - 6),
          [&] { return ToolBar()->GetScreenPosition().y > view->GetScreenRect().GetBottom(); } },
        { wxAUI_DOCK_TOP, wxPoint(client.x + client.width / 3, client.y + 6),
          [&] { return ToolBar()->GetScreenRect().GetBottom() < view->GetScreenPosition().y; } },
    };
    ScratchDir shots;
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.dock);
        DragWithTheMouse(GripperOf(ToolBar()), away);
        ASSERT_TRUE(WaitUntil([&] { return frame->GetControlBarDock(ToolBar()) == wxAUI_DOCK_NONE; }))
            << "the toolbar did not float";
        wxWindow* floating = wxGetTopLevelParent(ToolBar());
        ASSERT_NE(floating, frame.get());
        ASSERT_TRUE(WaitUntil([&] { return floating->IsShownOnScreen(); }));
        Settle();

        // The small frame has a caption bar above the bar, filled with a
        // colour of its own: no blank strip in the window's background.
        const wxRect outer = floating->GetScreenRect();
        const wxRect bar = ToolBar()->GetScreenRect();
        ASSERT_GE(bar.GetTop() - outer.GetTop(), 8) << "no caption above the bar";
        const Screenshot shot = TakeScreenshot(shots.file("floating.png"));
        ASSERT_GT(shot.height, bar.GetTop());
        const wxColour background = floating->GetBackgroundColour();
        const unsigned char* p = shot.at(outer.x + outer.width / 3, outer.y + (bar.GetTop() - outer.GetTop()) / 2);
        EXPECT_GT(std::abs(p[0] - background.Red()) + std::abs(p[1] - background.Green()) +
                      std::abs(p[2] - background.Blue()),
                  100)
            << "caption bar pixel " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);

        // Taken by the caption and let go at the edge.
        const wxPoint grab(outer.x + outer.width / 3, outer.y + (bar.GetTop() - outer.GetTop()) / 2);
        DragWithTheMouse(grab, edge.drop);
        EXPECT_TRUE(WaitUntil([&] {
            return frame->GetControlBarDock(ToolBar()) == edge.dock && edge.besideTheView();
        })) << "dock " << frame->GetControlBarDock(ToolBar());
        EXPECT_EQ(wxGetTopLevelParent(ToolBar()), frame.get());
        Settle();
    }
}

// Dragged by its gripper from the top straight to another edge, the toolbar
// docks there without staying afloat.
TEST_F(MainFrame, ToolbarDraggedStraightToAnotherEdgeDocksThere)
{
    Activate();
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    DragWithTheMouse(GripperOf(ToolBar()), wxPoint(client.x + 6, client.y + client.height / 2));
    EXPECT_TRUE(WaitUntil([&] {
        return frame->GetControlBarDock(ToolBar()) == wxAUI_DOCK_LEFT &&
               ToolBar()->GetScreenRect().GetRight() < view->GetScreenPosition().x;
    })) << "dock " << frame->GetControlBarDock(ToolBar());
    EXPECT_EQ(wxGetTopLevelParent(ToolBar()), frame.get());
}

// Let go away from every edge, a floating toolbar stays floating where it
// was put.
TEST_F(MainFrame, ToolbarLetGoAwayFromTheEdgesStaysFloating)
{
    Activate();
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    DragWithTheMouse(GripperOf(ToolBar()), wxPoint(client.GetRight() - client.width / 4, client.GetBottom() - 100));
    ASSERT_TRUE(WaitUntil([&] { return frame->GetControlBarDock(ToolBar()) == wxAUI_DOCK_NONE; }));
    wxWindow* floating = wxGetTopLevelParent(ToolBar());
    ASSERT_TRUE(WaitUntil([&] { return floating->IsShownOnScreen(); }));
    Settle();
    const wxRect outer = floating->GetScreenRect();
    const wxPoint grab(outer.x + outer.width / 3, outer.y + 5);
    const wxPoint middle(client.x + client.width / 2, client.y + client.height / 2);
    DragWithTheMouse(grab, middle);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(floating->GetScreenPosition().x - (outer.x + middle.x - grab.x)) <= 10; }));
    Settle();
    EXPECT_EQ(frame->GetControlBarDock(ToolBar()), wxAUI_DOCK_NONE);
    EXPECT_EQ(wxGetTopLevelParent(ToolBar()), floating);
}

// A floating toolbar sits in a small frame of its own; its buttons still
// reach the view and get their state from the routing.
TEST_F(MainFrame, FloatingToolbarStillRoutesItsButtons)
{
    wxAuiManager* manager = wxAuiManager::GetManager(frame);
    manager->GetPane(ToolBar()).Float();
    manager->Update();
    Settle();
    ASSERT_EQ(frame->GetControlBarDock(ToolBar()), wxAUI_DOCK_NONE);
    ASSERT_NE(wxGetTopLevelParent(ToolBar()), frame.get());

    ToolBar()->EnableTool(ToToolkitId(ID_EDIT_CUT), true);
    ToolBar()->EnableTool(ToToolkitId(ID_MODEL_MIRROR), false);
    ToolBar()->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    EXPECT_FALSE(ToolBar()->GetToolEnabled(ToToolkitId(ID_EDIT_CUT)));
    EXPECT_TRUE(ToolBar()->GetToolEnabled(ToToolkitId(ID_MODEL_MIRROR)));

    ModelPtr model = CreateModel();
    Mesh& mesh = model->meshes[model->meshCount++];
    mesh.vertices = { RenderVertex{ 2, 0, 0, 0, 0, 1, 0, 0 } };
    mesh.vertexCount = 1;
    ModelViewTestAccess::SetModel(*view, std::move(model));
    wxCommandEvent click(wxEVT_MENU, ToToolkitId(ID_MODEL_MIRROR));
    click.SetEventObject(ToolBar());
    ToolBar()->ProcessWindowEvent(click);
    EXPECT_EQ(ModelViewTestAccess::HeldModel(*view)->meshes[0].vertices[0].x, -2.0f);
}

// Choosing a View item hides its bar and clears its check mark; choosing it
// again brings both back. The view takes the space that the bar leaves.
TEST_F(MainFrame, ViewItemsToggleTheirBarsAndCheckMarks)
{
    for (const int id : { ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR }) {
        SCOPED_TRACE(id);
        wxWindow* bar = id == ID_VIEW_TOOLBAR ? static_cast<wxWindow*>(ToolBar())
                                              : static_cast<wxWindow*>(StatusBar());
        const int toolkitId = ToToolkitId(id);
        frame->DoMenuUpdates();
        ASSERT_TRUE(MenuBar()->IsChecked(toolkitId));
        ASSERT_TRUE(bar->IsShown());
        const int shownHeight = view->GetSize().y;

        ASSERT_TRUE(RunCommand(*frame, id));
        EXPECT_TRUE(WaitUntil([&] { return view->GetSize().y > shownHeight; }));
        EXPECT_FALSE(bar->IsShown());
        frame->DoMenuUpdates();
        EXPECT_FALSE(MenuBar()->IsChecked(toolkitId));
        EXPECT_TRUE(MenuBar()->IsEnabled(toolkitId));

        ASSERT_TRUE(RunCommand(*frame, id));
        EXPECT_TRUE(WaitUntil([&] { return view->GetSize().y == shownHeight; }));
        EXPECT_TRUE(bar->IsShown());
        frame->DoMenuUpdates();
        EXPECT_TRUE(MenuBar()->IsChecked(toolkitId));
    }
}

TEST_F(MainFrame, ViewFillsWhatTheBarsLeave)
{
    const wxSize client = frame->GetClientSize();
    const wxRect viewRect = view->GetRect();
    const wxRect barRect = ToolBar()->GetRect();
    EXPECT_EQ(viewRect.width, client.x);
    // The docked toolbar's row keeps a border line of its own.
    EXPECT_GT(viewRect.GetTop(), barRect.GetBottom());
    EXPECT_LE(viewRect.GetTop(), barRect.GetBottom() + 3);
    EXPECT_EQ(viewRect.GetBottom(), client.y - 1);
}

TEST_F(MainFrame, StatusBarHasTheMessagePaneAndThreeIndicators)
{
    ASSERT_EQ(StatusBar()->GetFieldsCount(), 4);
    EXPECT_EQ(StatusBar()->GetStatusText(0), "Ready");
    EXPECT_EQ(frame->GetStatusBar(), StatusBar());
    for (int pane = 1; pane < 4; ++pane)
        EXPECT_GT(StatusBar()->GetStatusWidth(pane), 0);
    EXPECT_LT(StatusBar()->GetStatusWidth(0), 0);  // takes the free width
}

// Turns the keyboard's Scroll Lock light on or off, as the X server does for
// a keyboard whose Scroll Lock key locks (a plain key press under Xvfb does
// not).
void SetScrollLockLight(bool on)
{
    Display* display = static_cast<Display*>(wxGetDisplayInfo().dpy);
    ASSERT_NE(display, nullptr);
    const Atom name = XInternAtom(display, "Scroll Lock", False);
    ASSERT_TRUE(XkbSetNamedIndicator(display, name, True, on ? True : False, False, nullptr));
    XSync(display, False);
}

// The three locks, with the pane that shows each and a way to turn it on
// or off. Caps Lock and Num Lock are pressed on the X server's keyboard, as
// a user would.
struct LockCase {
    int pane;
    const char* text;
    std::function<void(bool)> turn;
};

std::vector<LockCase> Locks()
{
    const auto pressKey = [](const char* key) {
        return [key](bool) { RunShell(std::string("xdotool key ") + key); };
    };
    return {
        { 1, "CAP", pressKey("Caps_Lock") },
        { 2, "NUM", pressKey("Num_Lock") },
        { 3, "SCRL", SetScrollLockLight },
    };
}

// Whether the lock is on, read from the keyboard's lights.
bool LockLightOn(const char* text)
{
    Display* display = static_cast<Display*>(wxGetDisplayInfo().dpy);
    const char* name = std::string(text) == "CAP" ? "Caps Lock" : std::string(text) == "NUM" ? "Num Lock" : "Scroll Lock";
    Bool on = False;
    XkbGetNamedIndicator(display, XInternAtom(display, name, False), nullptr, &on, nullptr, nullptr);
    return on != False;
}

// Turns every lock on for as long as it lives, and off again even when the
// test stops early: a lock left on would change what later tests type.
class AllLocksOn {
public:
    AllLocksOn()
    {
        for (const LockCase& lock : Locks()) {
            if (!LockLightOn(lock.text))
                lock.turn(true);
        }
    }
    ~AllLocksOn()
    {
        for (const LockCase& lock : Locks()) {
            if (LockLightOn(lock.text))
                lock.turn(false);
        }
    }
};

// Each indicator shows its text exactly while its lock is on.
TEST_F(MainFrame, IndicatorsShowWhileTheirLockIsOn)
{
    Activate();
    for (const LockCase& lock : Locks()) {
        SCOPED_TRACE(lock.text);
        ASSERT_TRUE(WaitUntil([&] { return StatusBar()->GetStatusText(lock.pane).empty(); }));
        lock.turn(true);
        EXPECT_TRUE(WaitUntil([&] {
            StatusBar()->UpdateIndicators();
            return StatusBar()->GetStatusText(lock.pane) == lock.text;
        }));
        lock.turn(false);
        EXPECT_TRUE(WaitUntil([&] {
            StatusBar()->UpdateIndicators();
            return StatusBar()->GetStatusText(lock.pane).empty();
        }));
    }
}

// The on-screen width of what is drawn in the rectangle (screen
// coordinates): the columns where some pixel stands out from the pane's
// background, from the first to the last.
int InkWidth(const Screenshot& shot, const wxRect& rect)
{
    const unsigned char* background = shot.at(rect.GetRight() - 1, rect.GetTop() + 1);
    int first = -1, last = -1;
    for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
        for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y) {
            const unsigned char* p = shot.at(x, y);
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                    std::abs(p[2] - background[2]) > 150) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// Lit, every indicator shows its whole text, also the last one beside the
// size grip: read back from the screen, the ink is as wide as the text in
// the bar's font, not a letter and an ellipsis.
TEST_F(MainFrame, LitIndicatorsShowTheirWholeText)
{
    Activate();
    frame->Move(0, 0);
    AllLocksOn locks;
    ASSERT_TRUE(WaitUntil([&] {
        StatusBar()->UpdateIndicators();
        return StatusBar()->GetStatusText(3) == "SCRL" && StatusBar()->GetStatusText(1) == "CAP";
    }));
    StatusBar()->Refresh();
    Settle();
    ScratchDir shots;
    for (const LockCase& lock : Locks()) {
        SCOPED_TRACE(lock.text);
        wxRect pane;
        ASSERT_TRUE(StatusBar()->GetFieldRect(lock.pane, pane));
        pane.SetPosition(StatusBar()->ClientToScreen(pane.GetPosition()));
        const int textWidth = StatusBar()->GetTextExtent(lock.text).x;
        const int ellipsisWidth = StatusBar()->GetTextExtent(wxString::FromUTF8("S…")).x;
        ASSERT_GT(textWidth, ellipsisWidth + 4);
        int ink = 0;
        WaitUntil([&] {
            const Screenshot shot = TakeScreenshot(shots.file("screen.png"));
            ink = shot.width > pane.GetRight() && shot.height > pane.GetBottom() ? InkWidth(shot, pane) : 0;
            return ink >= textWidth - 4;
        });
        EXPECT_GE(ink, textWidth - 4);
        EXPECT_LE(ink, textWidth + 1);
    }
}

// Read back from the screen with every lock off, so that the indicators are
// blank: at each border between two panes a line runs down the bar, drawn
// apart from the panes' background, and none runs through the middle of a
// pane. The four panes read as four.
TEST_F(MainFrame, PanesAreDrawnApartFromOneAnother)
{
    Activate();
    frame->Move(0, 0);
    ASSERT_TRUE(WaitUntil([&] {
        StatusBar()->UpdateIndicators();
        return StatusBar()->GetStatusText(1).empty() && StatusBar()->GetStatusText(2).empty() &&
               StatusBar()->GetStatusText(3).empty();
    })) << "a lock is on";
    StatusBar()->Refresh();
    Settle();
    std::vector<wxRect> panes(4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(StatusBar()->GetFieldRect(i, panes[i]));
        panes[i].SetPosition(StatusBar()->ClientToScreen(panes[i].GetPosition()));
    }
    ScratchDir shots;
    const Screenshot shot = TakeScreenshot(shots.file("screen.png"));
    ASSERT_GT(shot.width, panes[3].GetRight());
    ASSERT_GT(shot.height, panes[3].GetBottom());
    // A column that differs from the pane's background down most of the
    // pane's height.
    const auto lineAt = [&](const wxRect& pane, int x) {
        const unsigned char* background = shot.at(pane.x + pane.width / 2, pane.y + pane.height / 2);
        int differing = 0;
        for (int y = pane.GetTop() + 2; y <= pane.GetBottom() - 2; ++y) {
            const unsigned char* p = shot.at(x, y);
            differing += std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                             std::abs(p[2] - background[2]) > 20;
        }
        return differing * 10 >= (pane.height - 4) * 8;
    };
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        bool border = false;
        for (int x = panes[i].GetLeft() - 3; x <= panes[i].GetLeft() + 3; ++x)
            border = border || lineAt(panes[i], x);
        EXPECT_TRUE(border) << "no line between pane " << i - 1 << " and pane " << i;
        for (int x = panes[i].GetLeft() + 4; x < panes[i].GetLeft() + panes[i].width / 2; ++x)
            EXPECT_FALSE(lineAt(panes[i], x)) << "a line inside pane " << i << " at " << x;
    }
}

TEST_F(MainFrame, HighlightedMenuItemShowsItsPromptUntilTheMenuCloses)
{
    const struct {
        int id;
        const char* prompt;
    } items[] = {
        { ID_APP_ABOUT, "Display program information, version number and copyright" },
        { ID_VIEW_STATUS_BAR, "Show or hide the status bar" },
        { ID_FILE_OPEN, "" },
    };
    for (const auto& item : items) {
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ToToolkitId(item.id));
        frame->ProcessWindowEvent(highlight);
        EXPECT_EQ(StatusBar()->GetStatusText(0).utf8_string(), item.prompt);
    }
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, MenuBar()->GetMenu(0));
    frame->ProcessWindowEvent(close);
    EXPECT_EQ(StatusBar()->GetStatusText(0), "Ready");
}

// The pointer, moved by the X server, rests on a button: its prompt shows;
// off the toolbar the message pane reads "Ready" again.
TEST_F(MainFrame, ButtonUnderThePointerShowsItsPrompt)
{
    Activate();
    const auto moveToView = [&] {
        const wxPoint inView = view->ClientToScreen(wxPoint(50, 50));
        RunShell("xdotool mousemove " + std::to_string(inView.x) + " " + std::to_string(inView.y));
    };
    moveToView();
    const auto moveTo = [&](int id) {
        const wxRect rect = ToolBar()->GetToolRect(ToToolkitId(id));
        const wxPoint centre = ToolBar()->ClientToScreen(rect.GetPosition() + rect.GetSize() / 2);
        RunShell("xdotool mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y));
    };
    moveTo(ID_APP_ABOUT);
    EXPECT_TRUE(WaitUntil([&] {
        return StatusBar()->GetStatusText(0) ==
               "Display program information, version number and copyright";
    }));
    moveTo(ID_MODEL_MIRROR);
    EXPECT_TRUE(WaitUntil([&] { return StatusBar()->GetStatusText(0).empty(); }));
    moveToView();
    EXPECT_TRUE(WaitUntil([&] { return StatusBar()->GetStatusText(0) == "Ready"; }));
}

// The ten keys of the key table reach only commands that nothing handles:
// whatever commands they give, none runs and nothing changes.
TEST_F(MainFrame, KeysOfTheKeyTableDoNothing)
{
    class CommandSpy : public wxEventFilter {
    public:
        CommandSpy() { wxEvtHandler::AddFilter(this); }
        ~CommandSpy() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_MENU && FromToolkitId(event.GetId()) >= 0)
                ids.insert(FromToolkitId(event.GetId()));
            return Event_Skip;
        }
        std::set<int> ids;
    } spy;

    Activate();
    RunShell("xdotool key --delay 30 ctrl+c ctrl+v alt+BackSpace shift+Delete F6 shift+F6 "
             "ctrl+Insert shift+Insert ctrl+x ctrl+z");
    Settle(50);
    const std::set<int> unhandled = { ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_UNDO,
                                      ID_EDIT_CUT, ID_NEXT_PANE, ID_PREV_PANE };
    for (const int id : spy.ids) {
        EXPECT_TRUE(unhandled.count(id)) << id;
        EXPECT_FALSE(QueryCommandState(*frame, id).enabled()) << id;
    }
    EXPECT_TRUE(spy.ids.count(ID_NEXT_PANE));
    EXPECT_TRUE(spy.ids.count(ID_PREV_PANE));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(ToolBar()->IsShown());
    EXPECT_TRUE(StatusBar()->IsShown());
    EXPECT_EQ(ModelViewTestAccess::HeldModel(*view), nullptr);
}

TEST_F(MainFrame, ActivatingTheFramePutsTheFocusIntoTheView)
{
    Activate();
    EXPECT_TRUE(WaitUntil([this] { return wxWindow::FindFocus() == view.get(); }));

    // Another window takes the focus, then the frame is activated again.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other window", wxPoint(0, 0), wxSize(200, 100));
    other->Show();
    RunShell("xdotool search --sync --onlyvisible --pid " + std::to_string(getpid()) +
             " --name '^other window$' windowactivate --sync");
    ASSERT_TRUE(WaitUntil([&] { return other->IsActive(); }));
    Activate();
    EXPECT_TRUE(WaitUntil([this] { return wxWindow::FindFocus() == view.get(); }));
    other->Destroy();

    ToolBar()->SetFocus();
    wxFocusEvent focus(wxEVT_SET_FOCUS, frame->GetId());
    frame->ProcessWindowEvent(focus);
    EXPECT_TRUE(WaitUntil([this] { return wxWindow::FindFocus() == view.get(); }));
}

// The About box, laid out in dialog units and centred over the frame; OK
// ends it.
TEST_F(MainFrame, AboutShowsTheBoxCentredOverTheFrame)
{
    bool seen = false;
    wxTheApp->CallAfter([&] {
        CAboutBox* box = nullptr;
        WaitUntil([&] {
            for (wxWindow* window : wxTopLevelWindows) {
                if (CAboutBox* candidate = dynamic_cast<CAboutBox*>(window); candidate && candidate->IsModal())
                    box = candidate;
            }
            return box != nullptr;
        });
        if (!box)
            return;
        seen = true;
        EXPECT_EQ(box->GetClientSize(), box->ConvertDialogToPixels(wxSize(235, 109)));
        // The box is modal before the window manager has mapped and placed it;
        // its position means something only from then on.
        const auto centreOffset = [&] {
            const wxPoint boxCentre = box->GetScreenRect().GetPosition() + box->GetSize() / 2;
            const wxPoint frameCentre = frame->GetScreenRect().GetPosition() + frame->GetSize() / 2;
            return boxCentre - frameCentre;
        };
        WaitUntil([&] {
            const wxPoint offset = centreOffset();
            return box->IsShownOnScreen() && std::abs(offset.x) <= 40 && std::abs(offset.y) <= 40;
        });
        const wxPoint offset = centreOffset();
        EXPECT_LE(std::abs(offset.x), 40);
        EXPECT_LE(std::abs(offset.y), 40);
        EXPECT_NE(box->GetTitle().Find("ZQM Viewer"), wxNOT_FOUND);
        std::set<std::string> lines;
        wxHyperlinkCtrl* link = nullptr;
        for (wxWindow* child : box->GetChildren()) {
            if (wxStaticText* text = dynamic_cast<wxStaticText*>(child))
                lines.insert(text->GetLabelText().utf8_string());
            if (wxHyperlinkCtrl* candidate = dynamic_cast<wxHyperlinkCtrl*>(child))
                link = candidate;
            // Every line is whole inside the box.
            EXPECT_TRUE(wxRect(box->GetClientSize()).Contains(child->GetRect()));
        }
        EXPECT_TRUE(lines.count("ZQM Viewer  1.0"));
        // The credits are the build's own record of them.
        EXPECT_TRUE(lines.count(std::string("Copyright © ") + kProjectYears));
        EXPECT_TRUE(lines.count(std::string("Authors: ") + kProjectAuthors));
        // A contact line names the build's contact, and only when it has one.
        const bool contactLine = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("Contact:", 0) == 0;
        });
        EXPECT_EQ(contactLine, *kProjectContact != '\0');
        if (*kProjectContact) {
            EXPECT_TRUE(lines.count(std::string("Contact: ") + kProjectContact));
        }
        ASSERT_NE(link, nullptr);
        const AboutHomePage homePage =
            FindAboutHomePage(wxString::FromUTF8(kProjectHomePage), wxStandardPaths::Get().GetExecutablePath(),
                              wxString::FromUTF8(kCheckoutReadme));
        EXPECT_TRUE(lines.count(homePage.label.utf8_string()));
        EXPECT_EQ(link->GetURL(), homePage.url);
        wxWindow* ok = box->FindWindow(wxID_OK);
        EXPECT_TRUE(ok && ok->GetPosition() == box->ConvertDialogToPixels(wxPoint(178, 7)));
        box->EndModal(wxID_OK);
    });
    ASSERT_TRUE(RunCommand(*frame, ID_APP_ABOUT));
    EXPECT_TRUE(seen);
}

// The width of the caption as the window manager draws it in the window's
// title bar, read from the screen: the columns of the run of ink that holds
// the middle of the bar (the icon and the buttons stand apart from it).
int CaptionInkWidth(const Screenshot& shot, const std::string& window)
{
    // The window's place on the screen, without the window manager's frame.
    int x = 0, y = 0, width = 0;
    const std::string info = Shell("xwininfo -id " + window);
    const size_t ax = info.find("Absolute upper-left X:"), ay = info.find("Absolute upper-left Y:"),
                 w = info.find("Width:");
    if (ax == std::string::npos || ay == std::string::npos || w == std::string::npos ||
        sscanf(info.c_str() + ax, "Absolute upper-left X: %d", &x) != 1 ||
        sscanf(info.c_str() + ay, "Absolute upper-left Y: %d", &y) != 1 ||
        sscanf(info.c_str() + w, "Width: %d", &width) != 1)
        return -1;
    int left = 0, right = 0, top = 0, bottom = 0;
    if (sscanf(Shell("xprop -id " + window + " -notype _NET_FRAME_EXTENTS").c_str(),
               "_NET_FRAME_EXTENTS = %d, %d, %d, %d", &left, &right, &top, &bottom) != 4 || top < 8)
        return -1;
    const int x0 = x - left, x1 = x + width + right, y0 = y - top + 2, y1 = y - 2;
    if (x0 < 0 || y0 < 0 || x1 > shot.width || y1 > shot.height)
        return -1;
    // The bar's shade changes from row to row: each row's commonest colour
    // is its background.
    std::vector<bool> ink(static_cast<size_t>(x1 - x0), false);
    for (int row = y0; row < y1; ++row) {
        std::map<int, int> counts;
        for (int column = x0; column < x1; ++column) {
            const unsigned char* p = shot.at(column, row);
            ++counts[p[0] << 16 | p[1] << 8 | p[2]];
        }
        const int background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                   return a.second < b.second;
                               })->first;
        for (int column = x0; column < x1; ++column) {
            const unsigned char* p = shot.at(column, row);
            const int difference = std::abs(p[0] - (background >> 16)) + std::abs(p[1] - (background >> 8 & 255)) +
                                   std::abs(p[2] - (background & 255));
            if (difference > 90)
                ink[column - x0] = true;
        }
    }
    // Runs of ink, apart where four or more columns are blank.
    int middle = (x1 - x0) / 2, start = -1, last = -1;
    for (int column = 0; column <= x1 - x0; ++column) {
        const bool inked = column < x1 - x0 && ink[column];
        if (inked) {
            if (start < 0 || column - last > 4)
                start = column;
            last = column;
        } else if (start >= 0 && column - last > 4) {
            if (start <= middle && middle <= last)
                return last - start + 1;
            start = -1;
        }
    }
    return 0;
}

// A box whose message is shorter than its caption is still wide enough for
// the window manager to show the whole caption: its title reads as wide as
// that of a wide window with the same caption.
TEST_F(MainFrame, MessageBoxShowsItsWholeCaption)
{
    const std::string caption = "Сообщение";
    wxFrame* reference = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(caption), wxPoint(0, 0), wxSize(600, 80));
    reference->Show();
    std::string referenceWindow;
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> found = VisibleWindowsNamed(getpid(), caption);
        referenceWindow = found.size() == 1 ? found[0] : std::string();
        return !referenceWindow.empty() && Shell("xprop -id " + referenceWindow + " _NET_FRAME_EXTENTS").find("= ") != std::string::npos;
    }, 10000));

    bool seen = false;
    int boxWidth = -1, referenceWidth = -1;
    ScratchDir shots;
    wxTheApp->CallAfter([&] {
        std::string box;
        WaitUntil([&] {
            for (const std::string& id : VisibleWindowsNamed(getpid(), caption)) {
                if (id != referenceWindow)
                    box = id;
            }
            return !box.empty() && Shell("xprop -id " + box + " _NET_FRAME_EXTENTS").find("= ") != std::string::npos;
        }, 10000);
        if (box.empty())
            return;
        seen = true;
        // Both titles drawn: the widths stop changing between screenshots.
        WaitUntil([&] {
            const Screenshot shot = TakeScreenshot(shots.file("screen.png"));
            const int boxNow = CaptionInkWidth(shot, box), referenceNow = CaptionInkWidth(shot, referenceWindow);
            const bool steady = boxNow > 0 && boxNow == boxWidth && referenceNow > 0 && referenceNow == referenceWidth;
            boxWidth = boxNow;
            referenceWidth = referenceNow;
            return steady;
        }, 10000);
        RunShell("xdotool windowactivate --sync " + box + " key Return");
    });
    ShowMessageBox("Файл сохранен", caption);
    reference->Destroy();
    ASSERT_TRUE(seen) << "no message box";
    EXPECT_GT(referenceWidth, 20);
    EXPECT_NEAR(boxWidth, referenceWidth, 2);
}

// The home page line links the configured home page, or else documentation
// that is there: the documentation folder of the installation the program
// runs from, or the checkout's README for a program in its build folder.
TEST(AboutHomePageLink, IsTheHomePageOrDocumentationThatExists)
{
    ScratchDir root;
    const std::string installed = root.file("opt/zqm viewer");
    std::filesystem::create_directories(installed + "/bin");
    std::filesystem::create_directories(installed + "/share/doc/zqmviewer");
    const std::string bare = root.file("bare");  // a bin folder with no documentation
    std::filesystem::create_directories(bare + "/bin");
    const std::string checkout = root.file("checkout");
    std::filesystem::create_directories(checkout + "/build/app");
    WriteFileText(checkout + "/README.md", "# ZQM Viewer\n");
    const std::string readme = checkout + "/README.md";
    const std::string configured = std::string("file://") + kInstallPrefix + "/share/doc/zqmviewer";
    const auto url = [](const std::string& path) {
        return wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(path))).utf8_string();
    };
    const struct {
        const char* what;
        std::string homePage, program, readme;
        std::string label, url;
    } cases[] = {
        { "home page", "https://example.org/zqm", installed + "/bin/ZQMViewer", readme, "Home page:",
          "https://example.org/zqm" },
        { "installed", "", installed + "/bin/ZQMViewer", readme, "Documentation:",
          url(installed + "/share/doc/zqmviewer") },
        { "build folder", "", checkout + "/build/app/ZQMViewer", readme, "Documentation:", url(readme) },
        { "bin folder without documentation", "", bare + "/bin/ZQMViewer", readme, "Documentation:", url(readme) },
        { "checkout gone", "", checkout + "/build/app/ZQMViewer", checkout + "/gone/README.md", "Documentation:",
          configured },
        { "no program path", "", "", "", "Documentation:", configured },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AboutHomePage found = FindAboutHomePage(wxString::FromUTF8(c.homePage), wxString::FromUTF8(c.program),
                                                      wxString::FromUTF8(c.readme));
        EXPECT_EQ(found.label.utf8_string(), c.label);
        EXPECT_EQ(found.url.utf8_string(), c.url);
    }
    EXPECT_NE(url(installed + "/share/doc/zqmviewer").find("zqm%20viewer"), std::string::npos);
}

TEST_F(MainFrame, ExitClosesTheMainWindowAtOnce)
{
    ModelViewTestAccess::SetModel(*view, CreateModel());
    ASSERT_TRUE(RunCommand(*frame, ID_APP_EXIT));
    EXPECT_TRUE(WaitUntil([this] { return !frame; }));
}

} // namespace
