#pragma once
// Writes the loaded model as glTF 2.0, with each mesh's texture kept as a PNG
// image: binary (.glb, everything in one file) or JSON (.gltf, with one .bin
// and the images beside it under relative names).

#include "Model.h"
#include "SafeFile.h"

#include <string>

enum class GltfContainer { Binary, Text };

// A decoded texture as the texture loader delivers it: rows from the image's
// first row on (which is where glTF puts v = 0), tightly packed, 3 (RGB) or
// 4 (RGBA) bytes a pixel. No pixels means the mesh has no texture.
struct GltfImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    const unsigned char* pixels = nullptr;
};

// One node and one mesh per filled slot ("ZQMObject0", "ZQMObject1"), each
// one triangle primitive of POSITION (y times 0.6666667, as the OBJ writer
// gives it), NORMAL and TEXCOORD_0 (u, v as held), indexed by the slot's
// whole triangles only; one material per slot ("material0", "material1")
// whose base colour texture is images[slot], when it has pixels (two slots
// with the same pixels share one image). A slot
// without a whole triangle keeps its node and material but has no mesh,
// since a glTF mesh cannot be empty.
//
// glTF asks for unit normals: a normal is written as held when it is one
// within the format's tolerance, scaled to unit length otherwise; when a
// mesh has a normal that cannot be scaled (zero or not finite), the mesh is
// written without normals. Positions and texture coordinates that are not
// finite cannot be written at all: the export is then refused.
//
// A .glb is saved as SaveFileSafely saves a file; a .gltf with the files it
// names as one set (see GltfSet.h), whose .bin and images are "NAME.bin",
// "NAME_material0.png"... beside it, or "NAME-2.bin"... when the old set or
// another file has those names. The buffer is written straight from the
// model's arrays: the export needs little memory beyond the model's and its
// images' PNGs. Files are flushed to the disk always, or by flush only when
// they replace a file. Returns false with the reason in error (naming the
// file) when the model cannot be written.
bool ExportGltf(const std::string& path, const Model& model, const GltfImage (&images)[2],
                GltfContainer container, std::string& error, SaveFlush flush = SaveFlush::EachFile);
