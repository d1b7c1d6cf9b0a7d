#include "FileDialog.h"

#include "ToolkitText.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

bool PathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

wxString Wildcard(const FileDialogRecord& record)
{
    wxString wildcard;
    for (const auto& [description, pattern] : record.filters) {
        if (!wildcard.empty())
            wildcard += '|';
#ifdef __WXMSW__
        // Windows' own dialog matches names in any case, and adds the first
        // filter's extension, as spelt there, to a name typed without one:
        // it is spelt as the default extension.
        const wxString shown = TextFromUtf8(pattern);
        const wxString asDefault = TextFromUtf8("*." + record.defaultExtension);
        const bool isDefault = !record.defaultExtension.empty() && shown.CmpNoCase(asDefault) == 0;
        wildcard += TextFromUtf8(description) + '|' + (isDefault ? asDefault : shown);
#else
        wildcard += TextFromUtf8(description) + '|' + TextFromUtf8(zqm::CaseInsensitivePattern(pattern));
#endif
    }
    return wildcard;
}

bool AskYesNo(wxWindow* owner, const wxString& question, const wxString& caption, long icon)
{
    wxMessageDialog dialog(owner, question, caption, wxYES_NO | wxNO_DEFAULT | icon);
    return dialog.ShowModal() == wxID_YES;
}

// The desktop's chooser would record every chosen file in the user's list of
// recently used files; the program keeps nothing between runs, so recording
// is off for the whole process.
void StopRecordingRecentFiles()
{
#ifdef __WXGTK__
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-recent-files-enabled", FALSE, nullptr);
#endif
}

// The toolkit's chooser. It knows no default extension and no create
// prompt, and its overwrite question would see the name before the
// extension is added, so those three are done here.
bool ShowToolkitFileDialog(const FileDialogRecord& record, std::string& path)
{
    StopRecordingRecentFiles();
    const bool save = record.kind == FileDialogRecord::Kind::Save;
    const wxString caption = TextFromUtf8(record.title);
    wxString folder = wxFileName::GetCwd();
    wxString name;
    for (;;) {
        wxFileDialog dialog(record.owner, caption, folder, name, Wildcard(record),
                            save ? wxFD_SAVE : wxFD_OPEN);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // File names are UTF-8 bytes to the rest of the program; on Windows
        // the narrow calls take them so (the programs' manifest says so).
#ifdef __WXMSW__
        // The bytes point into the string's own copy: it must outlive them.
        const wxString chosenPath = dialog.GetPath();
        const wxScopedCharBuffer chosenBytes = chosenPath.utf8_str();
#else
        const wxCharBuffer chosenBytes = dialog.GetPath().fn_str();
#endif
        if (!chosenBytes.data() || chosenBytes.length() == 0)
            return false;
        const std::string chosen = zqm::WithDefaultExtension(
            std::string(chosenBytes.data(), chosenBytes.length()), record.defaultExtension, !save);

#ifdef __WXMSW__
        const wxFileName chosenName(wxString::FromUTF8(chosen));
#else
        const wxFileName chosenName(wxString(chosen.c_str(), *wxConvFileName));
#endif
        folder = chosenName.GetPath();
        name = chosenName.GetFullName();
        if (save && record.overwritePrompt && PathExists(chosen) &&
            !AskYesNo(record.owner,
                      wxString::Format("A file named \"%s\" already exists.\n"
                                       "Do you want to replace it?", name),
                      caption, wxICON_WARNING))
            continue;
        if (!save && record.createPrompt && !PathExists(chosen) &&
            !AskYesNo(record.owner,
                      wxString::Format("The file \"%s\" does not exist.\nCreate the file?", name),
                      caption, wxICON_QUESTION))
            continue;
        path = chosen;
        return true;
    }
}

FileDialogFunction& CurrentFunction()
{
    static FileDialogFunction function = ShowToolkitFileDialog;
    return function;
}

} // namespace

bool ShowFileDialog(const FileDialogRecord& record, std::string& path)
{
    // A copy: the function may be replaced while the dialog runs.
    const FileDialogFunction function = CurrentFunction();
    return function(record, path);
}

FileDialogFunction SetFileDialogFunction(FileDialogFunction function)
{
    FileDialogFunction previous = std::move(CurrentFunction());
    CurrentFunction() = function ? std::move(function) : FileDialogFunction(ShowToolkitFileDialog);
    return previous;
}

namespace zqm {

std::string CaseInsensitivePattern(const std::string& pattern)
{
    if (pattern == "*.*")
        return "*";
    std::string result;
    for (const char c : pattern) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte) && byte < 0x80) {
            result += '[';
            result += static_cast<char>(std::tolower(byte));
            result += static_cast<char>(std::toupper(byte));
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

std::string WithDefaultExtension(const std::string& typed, const std::string& extension,
                                 bool keepExistingName)
{
    if (extension.empty() || HasExtension(typed))
        return typed;
    const std::filesystem::path typedPath(typed);
    const std::string stem = typedPath.filename().string() + ".";
    const std::string exact = stem + extension;
    const auto sameLetter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    const auto isExtensionInAnyCase = [&](const std::string& name) {
        return name.size() == exact.size() && name.compare(0, stem.size(), stem) == 0 &&
               std::equal(extension.begin(), extension.end(), name.begin() + stem.size(), sameLetter);
    };
    // The name as spelt with the default extension wins; of the others the
    // first in name order, so the choice does not depend on the folder's
    // listing order.
    std::string found;
    std::error_code error;
    const std::filesystem::path folder = typedPath.has_parent_path() ? typedPath.parent_path() : ".";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (!isExtensionInAnyCase(name) || it->is_directory(statError))
            continue;
        if (name == exact) {
            found = name;
            break;
        }
        if (found.empty() || name < found)
            found = name;
    }
    if (!found.empty())
        return typed + found.substr(stem.size() - 1);
    if (keepExistingName && PathExists(typed))
        return typed;
    return typed + "." + extension;
}

bool HasExtension(const std::string& path)
{
    const size_t nameStart = path.find_last_of('/') + 1;  // 0 when there is no slash
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && dot > nameStart;
}

} // namespace zqm
