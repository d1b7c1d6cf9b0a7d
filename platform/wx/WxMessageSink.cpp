#include "WxMessageSink.h"

#include "MessageBox.h"
#include "ToolkitText.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// The width at which the window manager can show the whole caption: the
// caption as a bold line of the box's own font, with room on either side
// for the icon and buttons of its title bar, each about a line high and
// some more apart. GTK sizes a box by its message alone, so a short message
// under a longer caption gave a box whose caption was cut.
int WidthForCaption(GtkWidget* box, const char* caption)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(box, caption);
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_layout_set_attributes(layout, bold);
    pango_attr_list_unref(bold);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return width + 8 * height;
}

// The toolkit's modal message box, with an OK button and no owner window,
// at least as wide as its caption needs.
// Texts pass through the toolkit's conversion, which keeps bytes that are
// not UTF-8 visible as escapes.
void ShowGtkMessageBox(const std::string& text, const std::string& caption, MessageIcon icon)
{
    const std::string message = TextFromUtf8(text).utf8_string();
    const std::string title = TextFromUtf8(caption).utf8_string();
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                            icon == MessageIcon::Stop ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER,
                                            GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(box, &minimum, &natural);
    gtk_window_set_default_size(GTK_WINDOW(box), std::max(natural, WidthForCaption(box, title.c_str())), -1);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

} // namespace

// With no owner window, the box does not bring the main window up at start-
// up, before the program has decided to show it.
void InstallWxMessageSink()
{
    SetMessageSink(ShowGtkMessageBox);
}
