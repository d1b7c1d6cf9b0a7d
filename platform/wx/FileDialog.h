#pragma once
// The modal open and save dialogs, behind a replaceable function so that
// tests can script them.

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxWindow;

// What a file dialog is shown with.
struct FileDialogRecord {
    enum class Kind { Open, Save };

    Kind kind = Kind::Open;
    wxWindow* owner = nullptr;
    std::string title;
    // Description and pattern pairs, in the order the filter list shows them.
    std::vector<std::pair<std::string, std::string>> filters;
    // Added, after a dot, to a typed name that has no extension of its own,
    // unless a file of that name exists with it in any case.
    std::string defaultExtension;
    bool overwritePrompt = false;  // save: ask before an existing file is chosen
    bool createPrompt = false;     // open: ask before a name that does not exist is chosen
};

// Shows the dialog and returns true when the user confirmed; path is then
// the chosen full path. False for cancel and for any failure of the dialog.
// The dialog opens in the working directory with no file name.
bool ShowFileDialog(const FileDialogRecord& record, std::string& path);

using FileDialogFunction = std::function<bool(const FileDialogRecord&, std::string&)>;

// Puts another function in the dialog's place and returns the one it
// replaces; an empty function brings back the toolkit's dialog.
FileDialogFunction SetFileDialogFunction(FileDialogFunction function);

namespace zqm {

// A pattern that matches names in any case, as the filters do on a system
// whose file names are case-insensitive: "*.ZQM" gives "*.[zZ][qQ][mM]", and
// "*.*", which means every file, gives "*".
std::string CaseInsensitivePattern(const std::string& pattern);

// The file that a name typed without an extension stands for. An existing
// file (not a folder) of that name with the extension in any case is the one
// meant: "cottage" with "ZQM" gives "cottage.zqm" where that exists, and the
// spelling of extension itself where several exist. Failing that, with
// keepExistingName (an open dialog) an existing file of the name as typed is
// taken as it is; otherwise the extension is added. A name that has an
// extension, and any name when extension is empty, stay as typed.
std::string WithDefaultExtension(const std::string& typed, const std::string& extension,
                                 bool keepExistingName);

// Whether the last part of the path names an extension (a dot after its
// first character).
bool HasExtension(const std::string& path);

} // namespace zqm
