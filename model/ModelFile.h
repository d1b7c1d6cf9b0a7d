#pragma once
// Reader of ZQM model files. Safe for untrusted input: every read is checked
// against what is left of the file, every count is capped by the bytes that
// can back it, nothing outside the reader's own buffers is touched, and an
// allocation that fails ends the load with an outcome instead of an abort.
//
// The bytes come from a file read in bounded pieces through one reused
// buffer, or from memory that the caller already holds; the walk is the same.
// The load holds the finished model's arrays plus at most one piece (and,
// from a file, a small buffer for the fields between the blocks).

#include "MeshTexture.h"
#include "Model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// vertexFormat value that selects 64-byte vertex records; any other value
// means 60-byte records.
constexpr int32_t kVertexFormat64 = 0x240E3300;

// Why a load gave no model.
enum class ModelLoadFailure {
    None,            // the model was read
    CannotOpen,      // no such file, no permission, or not a regular file (see error)
    OutOfMemory,     // an allocation failed
    OverMemoryLimit, // the model's arrays would take more than the caller allows
};

struct ModelLoadOptions {
    // Most bytes that the model's vertex, index and run arrays may take
    // together; 0 means no limit. The reader's one piece buffer (at most
    // kReadPiece bytes) and what textures take are not counted.
    uint64_t memoryLimit = 0;
    // How each mesh's texture is loaded; only Upload needs a current GL
    // context, and the GL texture calls installed (TextureGl.h).
    TextureMode textureMode = TextureMode::Upload;
    // Textures decoded before, shared by the loads of a batch; none by default.
    TextureCache* textureCache = nullptr;
};

struct ModelLoad {
    ModelPtr model;                                  // null unless failure is None
    ModelLoadFailure failure = ModelLoadFailure::None;
    int error = 0;                                   // errno when the file could not be opened
    // How many bytes the input lacked for what it claims: the fields, blocks
    // and children that its lengths, counts and links place past its end,
    // plus, for a child placed before its start, how far before. 0 for a
    // whole file; what the reader read is the same either way.
    uint64_t missingBytes = 0;
    // With OverMemoryLimit: the bytes of the arrays made so far plus the one
    // refused, the least that the model needs.
    uint64_t memoryNeeded = 0;
};

// Reads up to two child meshes of the file at path into a new Model, loading
// each mesh's texture through LoadMeshTexture with texturePrefix. Only a
// regular file is read: a FIFO, a device or a folder is never opened for
// reading, so the load cannot block. The bounds are left for ComputeBounds.
ModelLoad LoadModel(const char* path, const std::string& texturePrefix,
                    const ModelLoadOptions& options = {});

// The same walk over size bytes that the caller holds (for instance a whole
// standard input); they are read in place and must outlive the call.
// CannotOpen never comes from here.
ModelLoad LoadModelBytes(const unsigned char* bytes, size_t size, const std::string& texturePrefix,
                         const ModelLoadOptions& options = {});

// LoadModel without a memory limit, textures uploaded. Null when the file
// cannot be opened, and also when memory runs out (the outcome is
// LoadModel's to tell).
ModelPtr LoadModelFile(const char* path, const std::string& texturePrefix);

// Vertex and index blocks are read and converted this many bytes at a time.
constexpr int64_t kReadPiece = 256 * 1024;

// The fields between the blocks are read from a file this many bytes at a time.
constexpr int64_t kFileBuffer = 8 * 1024;

// The input as the reader walks it. Reads past the end yield zero bytes,
// which is what every field then reads as.
struct ZqmFile {
    int fd = -1;                          // the open file, when reading one
    const unsigned char* bytes = nullptr; // the whole input, when it is in memory
    int64_t size = 0;                     // bytes in the input
    int64_t position = 0;                 // where the next read starts; may lie past size
    // Small reads from a file are served from kFileBuffer bytes read at once.
    std::unique_ptr<unsigned char[]> buffer;
    int64_t bufferStart = 0;              // where in the file the buffer's bytes start
    int64_t bufferLength = 0;             // how many it holds
    std::unique_ptr<unsigned char[]> piece; // kReadPiece bytes, made for a file's first block
    uint64_t memoryLimit = 0;             // ModelLoadOptions::memoryLimit
    uint64_t memoryClaimed = 0;           // bytes of the model's arrays so far
    bool overMemoryLimit = false;         // an array would have passed the limit: stop
    uint64_t memoryNeeded = 0;            // ModelLoad::memoryNeeded
    int64_t claimedEnd = 0;               // the furthest end of anything the walk covered
    int64_t claimedBeforeStart = 0;       // how far before the start a child was placed
    TextureMode textureMode = TextureMode::Upload; // ModelLoadOptions::textureMode
    TextureCache* textureCache = nullptr;          // ModelLoadOptions::textureCache
};

// Fills the model's next free slot from the child that starts at offset, or
// adds nothing when the child fails its header test or lies outside the input.
// Sets file.overMemoryLimit, with the slot part-filled, when an array would
// pass the memory limit; throws std::bad_alloc when an allocation fails.
void ReadChildMesh(ZqmFile& file, int32_t offset, Model& model,
                   const std::string& texturePrefix);
