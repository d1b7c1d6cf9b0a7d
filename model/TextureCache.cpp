/*
 * Looks up and stores decoded textures along two paths: by the hash and full bytes of a file, and
 * by the identity the system reports for it. Both maps hand out shared pointers to outcomes, and
 * both count against the same byte total, read and changed under the one lock. Nothing is evicted
 * to make room: an addition that would pass the limit is dropped, and existing entries still serve
 * lookups.
 */
#include "TextureCache.h"

#include <cstring>
#include <string_view>

namespace {

// Only picks the bucket range; two different files may share a hash, so each caller confirms a
// match with SameBytes.
uint64_t HashOf(const unsigned char* file, size_t size)
{
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(file), size));
}

// The size test comes first, so memcmp never reads past the shorter buffer and is skipped for two
// empty files.
bool SameBytes(const std::vector<unsigned char>& kept, const unsigned char* file, size_t size)
{
    return kept.size() == size && (size == 0 || std::memcmp(kept.data(), file, size) == 0);
}

// Must count an entry just as KeepTexture does when adding it, or bytesHeld drifts with each
// replacement. A 1000-byte file with 4096 image bytes counts as 5096.
size_t BytesOf(const TextureCache::Entry& entry)
{
    return entry.file.size() + (entry.outcome ? entry.outcome->image.rgba.size() : 0);
}

#ifndef _WIN32
// Folds both fields into one comparable number: 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const struct timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }
#endif

// What one entry by identity is counted as.
constexpr size_t kIdentityEntryBytes = sizeof(TextureFileIdentity) + 4 * sizeof(void*);

} // namespace

#ifdef _WIN32
// Windows' stat gives no inode numbers and times in whole seconds, which do
// not tell one file from another: there a file is never found by its
// identity, only by its bytes.
TextureFileIdentity IdentityOf(const struct stat& info)
{
    TextureFileIdentity identity;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.size = static_cast<int64_t>(info.st_size);
    identity.modified = int64_t(info.st_mtime) * 1000000000;
    identity.changed = int64_t(info.st_ctime) * 1000000000;
    return identity;
}

bool IdentityIsSettled(const TextureFileIdentity&, const struct timespec&)
{
    return false;
}
#else
TextureFileIdentity IdentityOf(const struct stat& info)
{
    TextureFileIdentity identity;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<int64_t>(info.st_size);
    identity.modified = Nanoseconds(info.st_mtim);
    identity.changed = Nanoseconds(info.st_ctim);
    return identity;
}

bool IdentityIsSettled(const TextureFileIdentity& identity, const struct timespec& readStart)
{
    const int64_t start = Nanoseconds(readStart);
    // Strictly less: a time equal to the start could be shared by a later change within the same
    // clock tick.
    return identity.changed < start && identity.modified < start;
}
#endif

std::shared_ptr<const TextureOutcome> FindTextureByIdentity(TextureCache& cache,
                                                            const TextureFileIdentity& identity, bool needImage)
{
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto found = cache.byIdentity.find(identity);
    if (found == cache.byIdentity.end())
        return nullptr;
    const TextureOutcome& outcome = *found->second;
    // A failed load still counts as an answer when a picture is needed, since decoding the same
    // file again would give none either.
    if (needImage && outcome.loaded && !outcome.hasImage)
        return nullptr;
    ++cache.hits;
    return found->second;
}

void KeepTextureIdentity(TextureCache& cache, const TextureFileIdentity& identity,
                         std::shared_ptr<const TextureOutcome> outcome)
{
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto found = cache.byIdentity.find(identity);
    if (found != cache.byIdentity.end()) {
        // Replacing the pointer leaves bytesHeld alone, because the identity entry was counted
        // when first added.
        found->second = std::move(outcome);
        return;
    }
    // Only the map entry is counted here; the outcome's picture is counted by KeepTexture.
    if (cache.bytesHeld + kIdentityEntryBytes > cache.byteLimit)
        return;
    cache.byIdentity.emplace(identity, std::move(outcome));
    cache.bytesHeld += kIdentityEntryBytes;
}

std::shared_ptr<const TextureOutcome> FindTexture(TextureCache& cache, const unsigned char* file,
                                                  size_t size, bool needImage)
{
    // Hashing reads the whole file, so it is done before taking the lock.
    const uint64_t hash = HashOf(file, size);
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto [first, last] = cache.entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const TextureOutcome& outcome = *it->second.outcome;
        if (!SameBytes(it->second.file, file, size))
            continue;
        // Stopping here is enough, as KeepTexture leaves at most one entry for the same bytes.
        if (needImage && outcome.loaded && !outcome.hasImage)
            return nullptr;
        ++cache.hits;
        return it->second.outcome;
    }
    return nullptr;
}

bool KeepTexture(TextureCache& cache, std::vector<unsigned char> file,
                 std::shared_ptr<const TextureOutcome> outcome)
{
    const size_t size = file.size();
    const uint64_t hash = HashOf(file.data(), size);
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto [first, last] = cache.entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (SameBytes(it->second.file, file.data(), size)) {
            // Subtracted before the erase, while the entry can still be measured, so the limit
            // check below sees the total without it.
            cache.bytesHeld -= BytesOf(it->second);
            cache.entries.erase(it);
            break;
        }
    }
    TextureCache::Entry entry;
    const size_t bytes = size + outcome->image.rgba.size();
    if (cache.bytesHeld + bytes > cache.byteLimit)
        return false;
    entry.file = std::move(file);
    entry.outcome = std::move(outcome);
    cache.bytesHeld += bytes;
    cache.entries.emplace(hash, std::move(entry));
    return true;
}
