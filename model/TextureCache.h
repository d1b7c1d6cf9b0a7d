#pragma once
// Textures already decoded, kept by the bytes of their file, for a run that
// loads many models sharing the same texture files (a batch conversion of a
// game's folder): each distinct file is decoded once, not once per model.
// The bytes themselves are the key, so a file that changes between two loads
// is simply a new entry, whatever its name and dates say. The decoder keeps
// one lock for the whole process; without the cache every model of a batch
// would queue behind it. Safe to share between threads.

#include "Model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// What decoding one file gave.
struct TextureOutcome {
    bool loaded = false;
    std::string reason;        // why not, when it did not load
    bool hasImage = false;     // image holds the decoded picture
    TextureImage image;
};

struct TextureCache {
    // Entries stop being added once their bytes (file and image) pass this.
    size_t byteLimit = size_t(128) << 20;

    std::mutex lock;
    struct Entry {
        std::vector<unsigned char> file;
        std::shared_ptr<const TextureOutcome> outcome;
    };
    std::unordered_multimap<uint64_t, Entry> entries;   // by a hash of the file
    size_t bytesHeld = 0;
    size_t hits = 0;                                     // lookups answered from here
};

// The outcome kept for a file of exactly these bytes, or null. With
// needImage, an outcome that was kept without its picture does not count.
std::shared_ptr<const TextureOutcome> FindTexture(TextureCache& cache, const unsigned char* file,
                                                  size_t size, bool needImage);

// Keeps the outcome of decoding a file of these bytes, unless the cache is
// full; an entry for the same bytes is replaced (a picture added to an
// outcome that had none). The bytes become the entry's key as they are.
void KeepTexture(TextureCache& cache, std::vector<unsigned char> file,
                 std::shared_ptr<const TextureOutcome> outcome);
