#pragma once
// Reader of ZQM model files. Safe for untrusted input: every read is checked
// against what is left of the file, every count is capped by the bytes that
// can back it, and nothing outside the reader's own buffers is touched.

#include "MeshTexture.h"
#include "Model.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// vertexFormat value that selects 64-byte vertex records; any other value
// means 60-byte records.
constexpr int32_t kVertexFormat64 = 0x240E3300;

// The open model file as the reader walks it. Reads past the end yield zero
// bytes, which is what every field then reads as.
struct ZqmFile {
    std::FILE* file = nullptr;
    int64_t size = 0;                 // bytes in the file
    int64_t position = 0;             // where the next read starts; may lie past size
    int64_t streamPosition = -1;      // where the stream is, when known
    // Scratch for the vertex and index blocks: grown when a block needs more,
    // never cleared, since every byte used is read into it first.
    std::unique_ptr<unsigned char[]> block;
    int64_t blockSize = 0;
    TextureMode textureMode = TextureMode::Upload;  // how each mesh's texture is loaded
};

// Reads up to two child meshes of the file at path into a new Model, loading
// each mesh's texture through LoadMeshTexture with texturePrefix and
// textureMode (only Upload needs, and touches, a current GL context). Returns
// null when the file cannot be opened; the bounds are left for ComputeBounds.
ModelPtr LoadModelFile(const char* path, const std::string& texturePrefix,
                       TextureMode textureMode = TextureMode::Upload);

// Fills the model's next free slot from the child that starts at offset, or
// adds nothing when the child fails its header test or lies outside the file.
void ReadChildMesh(ZqmFile& file, int32_t offset, Model& model,
                   const std::string& texturePrefix);
