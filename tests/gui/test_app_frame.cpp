// The real main window as the program starts it: command routing and the
// enabled state of every command, the menu, keys, toolbar, status bar, the
// View toggles, focus, the About box and Exit.

#include "test_app_process.h"
#include "test_app_support.h"

#include "AboutBox.h"
#include "ProjectInfo.h"
#include "CommandRouting.h"
#include "Resource.h"
#include "StatusBar.h"
#include "ToolkitIds.h"

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/eventfilter.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <X11/XKBlib.h>

#include <atomic>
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

// Dragged by its gripper with the mouse out over the desktop, the toolbar
// floats; docked at each edge, it lies along that edge beside the view.
TEST_F(MainFrame, ToolbarFloatsWhenDraggedByItsGripperAndDocksAtEveryEdge)
{
    Activate();
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    const wxPoint gripper = ToolBar()->ClientToScreen(wxPoint(3, ToolBar()->GetClientSize().y / 2));
    const wxPoint away(client.GetRight() + 150, client.GetBottom() + 100);
    std::string command = "xdotool mousemove " + std::to_string(gripper.x) + " " +
                          std::to_string(gripper.y) + " mousedown 1";
    for (int step = 1; step <= 20; ++step) {
        const wxPoint at = gripper + (away - gripper) * step / 20;
        command += " sleep 0.05 mousemove " + std::to_string(at.x) + " " + std::to_string(at.y);
    }
    // The toolkit follows the drag as it happens, so it goes on taking
    // events while another thread moves the mouse.
    std::atomic<int> status(-1);
    std::thread mouse([&] { status = std::system((command + " sleep 0.3 mouseup 1").c_str()); });
    WaitUntil([&] { return status >= 0; }, 10000);
    mouse.join();
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(WaitUntil([&] { return frame->GetControlBarDock(ToolBar()) == wxAUI_DOCK_NONE; }));
    EXPECT_NE(wxGetTopLevelParent(ToolBar()), frame.get());

    wxAuiManager* manager = wxAuiManager::GetManager(frame);
    const struct {
        int dock;
        std::function<bool()> besideTheView;
    } edges[] = {
        { wxAUI_DOCK_LEFT, [&] { return ToolBar()->GetScreenRect().GetRight() < view->GetScreenPosition().x; } },
        { wxAUI_DOCK_RIGHT, [&] { return ToolBar()->GetScreenPosition().x > view->GetScreenRect().GetRight(); } },
        { wxAUI_DOCK_BOTTOM, [&] { return ToolBar()->GetScreenPosition().y > view->GetScreenRect().GetBottom(); } },
        { wxAUI_DOCK_TOP, [&] { return ToolBar()->GetScreenRect().GetBottom() < view->GetScreenPosition().y; } },
    };
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.dock);
        manager->GetPane(ToolBar()).Dock().Direction(edge.dock).Layer(10).Row(0).Position(0);
        manager->Update();
        EXPECT_TRUE(WaitUntil([&] {
            return frame->GetControlBarDock(ToolBar()) == edge.dock && edge.besideTheView();
        }));
        EXPECT_EQ(wxGetTopLevelParent(ToolBar()), frame.get());
    }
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
        EXPECT_TRUE(lines.count(std::string("Contact: ") + kProjectContact));
        ASSERT_NE(link, nullptr);
        const AboutHomePage homePage = FindAboutHomePage(
            wxString::FromUTF8(kProjectHomePage), wxStandardPaths::Get().GetExecutablePath());
        EXPECT_TRUE(lines.count(homePage.label.utf8_string()));
        EXPECT_EQ(link->GetURL(), homePage.url);
        wxWindow* ok = box->FindWindow(wxID_OK);
        EXPECT_TRUE(ok && ok->GetPosition() == box->ConvertDialogToPixels(wxPoint(178, 7)));
        box->EndModal(wxID_OK);
    });
    ASSERT_TRUE(RunCommand(*frame, ID_APP_ABOUT));
    EXPECT_TRUE(seen);
}

// The home page line links the configured home page, or else the
// documentation folder of the installation the program runs from.
TEST(AboutHomePageLink, IsTheHomePageOrTheInstalledDocumentation)
{
    const std::string configured = std::string("file://") + kInstallPrefix + "/share/doc/zqmviewer";
    const struct {
        const char* homePage;
        const char* program;
        std::string label, url;
    } cases[] = {
        { "https://example.org/zqm", "/usr/bin/ZQMViewer", "Home page:", "https://example.org/zqm" },
        { "", "/usr/bin/ZQMViewer", "Documentation:", "file:///usr/share/doc/zqmviewer" },
        { "", "/opt/zqm viewer/bin/ZQMViewer", "Documentation:", "file:///opt/zqm%20viewer/share/doc/zqmviewer" },
        { "", "/bin/ZQMViewer", "Documentation:", "file:///share/doc/zqmviewer" },
        // Not installed: the build's folder is not a prefix.
        { "", "/home/me/zqm/build/app/ZQMViewer", "Documentation:", configured },
        { "", "", "Documentation:", configured },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const AboutHomePage found = FindAboutHomePage(c.homePage, wxString::FromUTF8(c.program));
        EXPECT_EQ(found.label.utf8_string(), c.label);
        EXPECT_EQ(found.url.utf8_string(), c.url);
    }
}

TEST_F(MainFrame, ExitClosesTheMainWindowAtOnce)
{
    ModelViewTestAccess::SetModel(*view, CreateModel());
    ASSERT_TRUE(RunCommand(*frame, ID_APP_EXIT));
    EXPECT_TRUE(WaitUntil([this] { return !frame; }));
}

} // namespace
