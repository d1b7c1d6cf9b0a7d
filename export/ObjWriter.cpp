#include "ObjWriter.h"

#include "FixedFormat.h"
#include "MessageBox.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// y is held times 1.5; this single-precision constant (0x3F2AAAAB) brings it
// back. Both factors are widened and multiplied in double, where the product
// is exact, and the product is written without rounding it back to float.
constexpr float kHeightUnscale = 0.6666667f;

constexpr size_t kStreamBufferSize = size_t(1) << 20;

// Long enough for the longest line: a "v " line of three numbers.
constexpr size_t kLineSize = 8 + 3 * (kFixedMaxChars + 1);

const char* const kMaterialText =
    "Ka  0.5000  0.5000  0.5000\nKd  1.0000  1.0000  1.0000\nillum 1\n";

// A file written line by line through a large stdio buffer. The first failed
// write stops all further writing; Close reports whether everything written
// also reached the file.
class TextFile {
public:
    explicit TextFile(const char* path)
        : m_buffer(new char[kStreamBufferSize]), m_file(std::fopen(path, "wb"))
    {
        if (m_file)
            std::setvbuf(m_file, m_buffer.get(), _IOFBF, kStreamBufferSize);
    }
    ~TextFile() { Close(); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    void Write(const char* text, size_t length)
    {
        if (m_good && std::fwrite(text, 1, length, m_file) != length)
            m_good = false;
    }
    void Write(const char* begin, const char* end) { Write(begin, static_cast<size_t>(end - begin)); }
    void Write(const std::string& text) { Write(text.data(), text.size()); }

    bool Close()
    {
        if (!m_file)
            return m_good;
        if (std::ferror(m_file))
            m_good = false;
        if (std::fclose(m_file) != 0)
            m_good = false;
        m_file = nullptr;
        return m_good;
    }

private:
    std::unique_ptr<char[]> m_buffer;   // must outlive the stream
    std::FILE* m_file;
    bool m_good = true;
};

char* Put(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

void WriteVertexSections(TextFile& obj, const Model& model)
{
    char line[kLineSize];
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            char* out = Put(line, "v ");
            out = FormatFixed(out, vertex.x);
            *out++ = ' ';
            out = FormatFixed(out, static_cast<double>(vertex.y) * static_cast<double>(kHeightUnscale));
            *out++ = ' ';
            out = FormatFixed(out, vertex.z);
            *out++ = '\n';
            obj.Write(line, out);
        }
    }
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            char* out = Put(line, "vt ");
            out = FormatFixed(out, vertex.u);
            *out++ = ' ';
            out = FormatFixed(out, -static_cast<double>(vertex.v));
            *out++ = '\n';
            obj.Write(line, out);
        }
    }
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            char* out = Put(line, "vn ");
            out = FormatFixed(out, vertex.nx);
            *out++ = ' ';
            out = FormatFixed(out, vertex.ny);
            *out++ = ' ';
            out = FormatFixed(out, vertex.nz);
            *out++ = '\n';
            obj.Write(line, out);
        }
    }
}

// One face corner: the same number for position, texture coordinate and
// normal.
char* PutCorner(char* out, int64_t number)
{
    char* const first = out;
    out = FormatInteger(out, number);
    const size_t length = static_cast<size_t>(out - first);
    *out++ = '/';
    for (size_t c = 0; c < length; ++c)
        *out++ = first[c];
    *out++ = '/';
    for (size_t c = 0; c < length; ++c)
        *out++ = first[c];
    return out;
}

void WriteGroupsAndFaces(TextFile& obj, const Model& model)
{
    char line[kLineSize];
    // Slot 1's vertices follow all of slot 0's in the v, vt and vn sections,
    // so its face numbers start after slot 0's vertexCount, whichever of
    // slot 0's vertices its triangles use.
    int64_t faceOffset = 0;
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        char* out = Put(line, "g ZQMObject");
        out = FormatInteger(out, i);
        out = Put(out, "\nusemtl material");
        out = FormatInteger(out, i);
        out = Put(out, "\nmtllib filename1\n");
        obj.Write(line, out);

        // A corner naming a vertex this slot does not have would make OBJ
        // readers refuse the whole file, so such triangles are left out.
        const uint32_t vertexCount = mesh.vertexCount > 0 ? static_cast<uint32_t>(mesh.vertexCount) : 0;
        const int32_t triangles = mesh.indexCount / 3;
        for (int32_t t = 0; t < triangles; ++t) {
            const uint32_t* corner = &mesh.indices[3 * static_cast<size_t>(t)];
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                continue;
            out = Put(line, "f ");
            out = PutCorner(out, faceOffset + corner[0] + 1);
            *out++ = ' ';
            out = PutCorner(out, faceOffset + corner[1] + 1);
            *out++ = ' ';
            out = PutCorner(out, faceOffset + corner[2] + 1);
            *out++ = '\n';
            obj.Write(line, out);
        }
        faceOffset += vertexCount;
    }
}

void ShowError(const std::string& text) { ShowMessageBox(text, "Ошибка", MessageIcon::None); }

} // namespace

void ExportObj(const char* path, const Model& model)
{
    {
        TextFile obj(path);
        if (!obj.IsOpen()) {
            ShowError("Невозможно создать файл.");
            return;
        }
        obj.Write(std::string("mtllib ") + kMaterialLibraryName + "\n");
        WriteVertexSections(obj, model);
        WriteGroupsAndFaces(obj, model);
        if (!obj.Close()) {
            ShowError(std::string("Невозможно записать файл: ") + path);
            return;
        }
    }
    {
        TextFile library(kMaterialLibraryName);
        if (!library.IsOpen()) {
            ShowError(std::string("Невозможно создать файл: ") + kMaterialLibraryName);
            return;
        }
        char line[64];
        for (int i = 0; i < model.meshCount; ++i) {
            char* out = Put(line, "newmtl material");
            out = FormatInteger(out, i);
            *out++ = '\n';
            library.Write(line, out);
            library.Write(kMaterialText, std::strlen(kMaterialText));
        }
        if (!library.Close()) {
            ShowError(std::string("Невозможно записать файл: ") + kMaterialLibraryName);
            return;
        }
    }
    ShowMessageBox("Файл сохранен", "Сообщение", MessageIcon::None);
}
