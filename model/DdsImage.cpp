#include "DdsImage.h"

#include "DdsCheck.h"
#include "RegularFile.h"

#ifdef ZQM_DDS_IMAGE_LIBRARY
#include "DdsImageLibrary.h"
#else
#include "DdsDecoder.h"
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::string ErrorText(int error)
{
    char buffer[256];
#ifdef _WIN32
    return strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : "unknown error";
#else
    return strerror_r(error, buffer, sizeof buffer);
#endif
}

// Why a texture file could not be opened, in the words the user needs.
std::string OpenFailureReason(int error)
{
    switch (error) {
    case ENOENT:
        return "no such file";
    case EISDIR:
        return "is a folder";
    case EINVAL:  // what the opener gives for a FIFO, a socket or a device
        return "not a regular file";
    default:
        return ErrorText(error);
    }
}

std::string ReadFailureReason(int error) { return "cannot read: " + ErrorText(error); }

// Reads up to count bytes, as many as the file gives before its end or an
// error; returns how many, and leaves errno set when an error stopped it.
size_t ReadUpTo(int fd, unsigned char* out, size_t count, bool& failed)
{
    size_t got = 0;
    failed = false;
    while (got < count) {
        const ssize_t n = read(fd, out + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

} // namespace

bool ReadOpenDdsFile(int fd, const struct stat& info, DdsBytes& bytes, std::string& reason)
{
    unsigned char header[kDdsHeaderSize];
    bool failed = false;
    const size_t got = ReadUpTo(fd, header, sizeof header, failed);
    if (got < sizeof header) {
        reason = failed ? ReadFailureReason(errno) : ShortDdsFileReason(header, got);
        return false;
    }
    DdsLayout layout;
    if (!CheckDdsHeader(header, layout, &reason))
        return false;
    if (info.st_size < layout.fileSize) {
        reason = TruncatedReason(info.st_size, layout.fileSize);
        return false;
    }
    bytes.size = static_cast<size_t>(layout.fileSize);
    bytes.data.reset(new (std::nothrow) unsigned char[bytes.size]);
    if (!bytes.data) {
        reason = "out of memory";
        return false;
    }
    std::memcpy(bytes.data.get(), header, sizeof header);
    const size_t rest = bytes.size - sizeof header;
    const size_t read = ReadUpTo(fd, bytes.data.get() + sizeof header, rest, failed);
    if (read != rest) {
        // An error, or a file that shrank since it was sized.
        reason = failed ? ReadFailureReason(errno)
                        : TruncatedReason(static_cast<int64_t>(sizeof header + read), layout.fileSize);
        return false;
    }
    return true;
}

namespace {

// The pixels as RGBA into out, which holds width x height x 4 bytes; as GL
// takes RGB data, a missing alpha is opaque.
void CopyAsRgba(const DecodedPixels& pixels, unsigned char* out)
{
    const size_t count = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height);
    if (pixels.bytesPerPixel == 4) {
        std::memcpy(out, pixels.data, count * 4);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + i * 4, pixels.data + i * 3, 3);
        out[i * 4 + 3] = 255;
    }
}

} // namespace

int OpenDdsFile(const std::string& path, struct stat& info, std::string& reason)
{
    const int fd = OpenRegularFileDescriptor(path.c_str(), &info);
    if (fd < 0)
        reason = OpenFailureReason(errno);
    return fd;
}

bool ReadDdsFile(const std::string& path, DdsBytes& bytes, std::string& reason)
{
    struct stat info;
    const int fd = OpenDdsFile(path, info, reason);
    if (fd < 0)
        return false;
    const bool read = ReadOpenDdsFile(fd, info, bytes, reason);
    close(fd);
    return read;
}

bool DecodeDds(unsigned char* bytes, size_t size, std::string& reason,
               const std::function<void(const DecodedPixels&)>& use)
{
    const int64_t used = PrepareDdsForDecoder(bytes, size, &reason);
    DdsLayout layout;
    if (used == 0 || !CheckDdsHeader(bytes, layout, &reason))
        return false;

#ifdef ZQM_DDS_IMAGE_LIBRARY
    return zqm::DecodeCheckedDdsWithImageLibrary(bytes, static_cast<size_t>(used), layout, reason, use);
#else
    return zqm::DecodeCheckedDdsWithOwnDecoder(bytes, static_cast<size_t>(used), layout, reason, use);
#endif
}

bool DecodeDdsImage(unsigned char* bytes, size_t size, TextureImage& image, std::string& reason)
{
#ifdef ZQM_DDS_IMAGE_LIBRARY
    // The image is made, and its pages touched, before the decoder's lock is
    // taken, so that other threads wait only for the decode and one copy;
    // only for bytes that will reach the decoder.
    DdsLayout layout;
    if (PrepareDdsForDecoder(bytes, size) != 0 && CheckDdsHeader(bytes, layout)) {
        try {
            image.rgba.assign(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) * 4, 0);
        } catch (const std::bad_alloc&) {
            image = TextureImage();
            reason = "out of memory";
            return false;
        }
    }
    const bool decoded = DecodeDds(bytes, size, reason, [&](const DecodedPixels& pixels) {
        // DecodeDds has checked that the pixels are the header's width and height.
        CopyAsRgba(pixels, image.rgba.data());
        image.width = pixels.width;
        image.height = pixels.height;
    });
    if (!decoded)
        image = TextureImage();
    return decoded;
#else
    // The own decoder's pixels are memory of their own: RGBA pixels become
    // the image as they are, RGB ones are widened into a new one.
    image = TextureImage();
    const int64_t used = PrepareDdsForDecoder(bytes, size, &reason);
    DdsLayout layout;
    zqm::DdsPixels decoded;
    if (used == 0 || !CheckDdsHeader(bytes, layout, &reason) ||
        !zqm::DecodeDdsLevelZero(bytes, static_cast<size_t>(used), layout, decoded, reason))
        return false;
    if (decoded.bytesPerPixel == 4) {
        image.rgba = std::move(decoded.data);
    } else {
        try {
            image.rgba.resize(static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height) * 4);
        } catch (const std::bad_alloc&) {
            image = TextureImage();
            reason = "out of memory";
            return false;
        }
        DecodedPixels pixels;
        pixels.width = decoded.width;
        pixels.height = decoded.height;
        pixels.bytesPerPixel = decoded.bytesPerPixel;
        pixels.data = decoded.data.data();
        CopyAsRgba(pixels, image.rgba.data());
    }
    image.width = decoded.width;
    image.height = decoded.height;
    return true;
#endif
}
