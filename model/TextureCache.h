#pragma once
// Textures already decoded, kept by the bytes of their file, for a run that
// loads many models sharing the same texture files (a batch conversion of a
// game's folder): each distinct file is decoded once, not once per model.
// The bytes themselves are the key, so a file that changes between two loads
// is simply a new entry, whatever its name and dates say. The decoder keeps
// one lock for the whole process; without the cache every model of a batch
// would queue behind it. Safe to share between threads.
//
// So that a file already decoded is not even read again, each outcome is
// also found by what the system says of the file: device, inode, size, and
// the times of its last change, to the nanosecond. That is kept only for a
// file whose last change lies before the read began, so that a change made
// during or after the read always gives other times; a file not found that
// way is read, and found by its bytes as before.

#include "Model.h"

#include <sys/stat.h>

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

// What the system says of a file, that changes whenever the file does.
struct TextureFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0;          // nanoseconds since the epoch
    int64_t changed = 0;           // of the inode, which no call can set back
    bool operator==(const TextureFileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
};

struct TextureFileIdentityHash {
    size_t operator()(const TextureFileIdentity& id) const
    {
        return std::hash<uint64_t>()(id.inode ^ id.device << 40 ^ static_cast<uint64_t>(id.modified) * 31);
    }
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
    std::unordered_map<TextureFileIdentity, std::shared_ptr<const TextureOutcome>, TextureFileIdentityHash>
        byIdentity;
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
// True when the outcome was kept.
bool KeepTexture(TextureCache& cache, std::vector<unsigned char> file,
                 std::shared_ptr<const TextureOutcome> outcome);

// The identity of the file that info describes.
TextureFileIdentity IdentityOf(const struct stat& info);

// Whether a file of this identity had its last change before readStart (the
// coarse real-time clock read before the file was looked at): only then does
// any later change give it another identity.
bool IdentityIsSettled(const TextureFileIdentity& identity, const struct timespec& readStart);

// The outcome kept for a file of this identity, or null; with needImage, an
// outcome kept without its picture does not count.
std::shared_ptr<const TextureOutcome> FindTextureByIdentity(TextureCache& cache,
                                                            const TextureFileIdentity& identity, bool needImage);

// Finds outcome, already kept by its bytes, by this identity from now on,
// unless the cache is full.
void KeepTextureIdentity(TextureCache& cache, const TextureFileIdentity& identity,
                         std::shared_ptr<const TextureOutcome> outcome);
