// The view's commands: open a ZQM file, save the model as an OBJ file and
// mirror it along x. The view takes them before the frame does.

#include "ModelView.h"

#include "CommandRouting.h"
#include "ExtensionLoader.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "ModelFile.h"
#include "ObjWriter.h"
#include "ProcessMemory.h"
#include "Resource.h"
#include "WorkingDirectory.h"

#include <wx/weakref.h>

namespace {

// Both dialogs carry the overwrite and the create prompt; each applies to
// the kind of dialog that can meet it.
FileDialogRecord ModelFileRecord(FileDialogRecord::Kind kind, wxWindow* owner)
{
    FileDialogRecord record;
    record.kind = kind;
    record.owner = owner;
    record.overwritePrompt = true;
    record.createPrompt = true;
    if (kind == FileDialogRecord::Kind::Open) {
        record.title = "Load ZQM file";
        record.filters = { { "ZQM Files (*.ZQM)", "*.ZQM" }, { "All Files (*.*)", "*.*" } };
        record.defaultExtension = "ZQM";
    } else {
        record.title = "Save OBJ file";
        record.filters = { { "OBJ Files (*.OBJ)", "*.OBJ" }, { "All Files (*.*)", "*.*" } };
        record.defaultExtension = "obj";
    }
    return record;
}

// The dialog may change the working directory while it runs; the material
// library of a save and the settings file are looked up in the one that was
// current before, so it is put back whether the dialog was confirmed or not.
bool ShowDialogInWorkingDirectory(const FileDialogRecord& record, std::string& path)
{
    CWorkingDirectoryKeeper keeper;
    return ShowFileDialog(record, path);
}

} // namespace

bool CModelView::OnCmdMsg(int id, CmdCode code, CommandUI* ui)
{
    static const CommandEntry<CModelView> kCommandMap[] = {
        { ID_FILE_OPEN, &CModelView::OnOpenModel, nullptr },
        { ID_FILE_SAVE, &CModelView::OnSaveObj, nullptr },
        { ID_MODEL_MIRROR, &CModelView::OnMirrorModel, nullptr },
    };
    return DispatchCommand(*this, kCommandMap, id, code, ui);
}

// A message box of the texture loader runs its own event loop, in which the
// main window could be closed or another open could run. So the view is
// watched through a weak reference, and the loader gets its own copy of the
// prefix; a view that is gone is not touched again, and what was read for
// it is released here.
void CModelView::OnOpenModel()
{
    const wxWeakRef<CModelView> self(this);
    std::string path;
    const bool confirmed = ShowDialogInWorkingDirectory(
        ModelFileRecord(FileDialogRecord::Kind::Open, this), path);
    if (!self)
        return;
    // Whatever the dialog's outcome, the held model goes: Cancel leaves an
    // empty view.
    m_pModel.reset();
    if (!confirmed)
        return;

    const std::string texturePrefix = m_strTexturePrefix;
    InitExtensionLoader();
    ModelLoadOptions options;
    // A model whose arrays would not fit in the memory available now is
    // refused before they are made, not after the system has started to
    // take memory from everything else.
    options.memoryLimit = zqm::ModelMemoryAllowance();
    ModelLoad load = LoadModel(path.c_str(), texturePrefix, options);
    if (!self)
        return;
    // A nested open may have left its model here meanwhile; this one, read
    // later, takes its place.
    m_pModel = std::move(load.model);
    if (m_pModel)
        ComputeBounds(*m_pModel);
    // A file that cannot be opened is not reported; a model too large for
    // the memory is, once the view holds none.
    if (load.failure == ModelLoadFailure::OutOfMemory || load.failure == ModelLoadFailure::OverMemoryLimit)
        ShowMessageBox("Недостаточно памяти для загрузки модели.", "Ошибка");
}

void CModelView::OnSaveObj()
{
    if (!m_pModel)
        return;
    const wxWeakRef<CModelView> self(this);
    std::string path;
    if (!ShowDialogInWorkingDirectory(ModelFileRecord(FileDialogRecord::Kind::Save, this), path))
        return;
    if (!self || !m_pModel)
        return;
    ExportObj(path.c_str(), *m_pModel);
}

void CModelView::OnMirrorModel()
{
    if (!m_pModel)
        return;
    MirrorX(*m_pModel);
    RenderScene();
}
