#include "FileDialog.h"

#include "ToolkitText.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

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
        wildcard += TextFromUtf8(description) + '|' + TextFromUtf8(CaseInsensitivePattern(pattern));
    }
    return wildcard;
}

bool AskYesNo(wxWindow* owner, const wxString& question, const wxString& caption, long icon)
{
    wxMessageDialog dialog(owner, question, caption, wxYES_NO | wxNO_DEFAULT | icon);
    return dialog.ShowModal() == wxID_YES;
}

// The toolkit's chooser. It knows no default extension and no create
// prompt, and its overwrite question would see the name before the
// extension is added, so those three are done here.
bool ShowToolkitFileDialog(const FileDialogRecord& record, std::string& path)
{
    const bool save = record.kind == FileDialogRecord::Kind::Save;
    const wxString caption = TextFromUtf8(record.title);
    wxString folder = wxFileName::GetCwd();
    wxString name;
    for (;;) {
        wxFileDialog dialog(record.owner, caption, folder, name, Wildcard(record),
                            save ? wxFD_SAVE : wxFD_OPEN);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        const wxCharBuffer chosenBytes = dialog.GetPath().fn_str();
        if (!chosenBytes.data() || chosenBytes.length() == 0)
            return false;
        std::string chosen(chosenBytes.data(), chosenBytes.length());
        // An existing file without an extension still opens as it is named.
        if (!record.defaultExtension.empty() && !HasExtension(chosen) &&
            (save || !PathExists(chosen)))
            chosen += "." + record.defaultExtension;

        const wxFileName chosenName(wxString(chosen.c_str(), *wxConvFileName));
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

bool HasExtension(const std::string& path)
{
    const size_t nameStart = path.find_last_of('/') + 1;  // 0 when there is no slash
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && dot > nameStart;
}
