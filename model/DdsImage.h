#pragma once
// Reading and decoding DDS texture files, without GL. The build decodes with
// the image library (DdsImageLibrary, under its lock) or with the program's
// own decoder (DdsDecoder), which gives the same pixels; several threads may
// decode at once with either.

#include "Model.h"

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The bytes of a DDS file that the decoder will read: the header and every
// level it names, nothing after them.
struct DdsBytes {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
};

// Opens path without blocking (a FIFO or a device is refused, never waited
// on), checks the header and reads exactly the bytes it implies. On failure
// returns false with why in reason: "no such file", "not a regular file",
// "truncated: 4096 of 43832 bytes", "DDS format not supported (ATI2)".
bool ReadDdsFile(const std::string& path, DdsBytes& bytes, std::string& reason);

// ReadDdsFile in two steps, for a caller that looks at the file before it
// reads it. OpenDdsFile gives the open descriptor and what fstat says of the
// file, or -1 with reason; ReadOpenDdsFile reads from the start of the
// descriptor, which the caller then closes.
int OpenDdsFile(const std::string& path, struct stat& info, std::string& reason);
bool ReadOpenDdsFile(int fd, const struct stat& info, DdsBytes& bytes, std::string& reason);

// Pixels as the decoder gives them: 3 (RGB) or 4 (RGBA) bytes each, rows
// tightly packed, row 0 the file's first row.
struct DecodedPixels {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    const unsigned char* data = nullptr;
};

// Checks and decodes the size bytes of a DDS file (which may have its header's
// linear size rewritten) and hands the pixels to use (while the image
// library's lock is held, when it decodes); they are valid only inside use.
// Returns false, with why in reason, when the bytes are refused or cannot be
// decoded; use is then not called.
bool DecodeDds(unsigned char* bytes, size_t size, std::string& reason,
               const std::function<void(const DecodedPixels&)>& use);

// Decodes as above into image, as RGBA; false with reason when it cannot.
bool DecodeDdsImage(unsigned char* bytes, size_t size, TextureImage& image, std::string& reason);
