// Writes the fuzzers' seed corpus: a few small valid ZQM files, or with
// --dds, small DDS files in the uncompressed layouts that ImageMagick does not
// write (16-bit and 8-bit RGB, 32-bit without alpha, grey), with mip chains.
#include "ZqmBuilder.h"

#include <cstdio>
#include <string>

using namespace zqmbuilder;

namespace {

// The folder must already exist, because fopen creates files but not folders. A path that cannot
// be opened is reported and skipped, so the other seeds are still written.
void Save(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data.data(), 1, bytes.size(), file);
    std::fclose(file);
}

Child Quad(const std::string& name, int32_t format)
{
    Child c;
    // The one-character string adds a real zero byte; appending the literal "\0" would add
    // nothing, since it ends at once as a C string.
    c.nameBlock = name + std::string(1, '\0');
    c.vertexFormat = format;
    c.vertices = { { -1, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 },
                   { 1, 1, 0, 0, 0, 1, 1, 1 }, { -1, 1, 0, 0, 0, 1, 0, 1 } };
    // Two triangles share the edge from corner 0 to corner 2.
    c.indices = { 0, 1, 2, 0, 2, 3 };
    return c;
}

struct UncompressedLayout {
    const char* name;
    uint32_t pixelFlags;
    uint32_t bitCount;
    uint32_t masks[4];
};

// A width x height file of the layout with its whole mip chain, every byte
// of its data different from its neighbours.
Bytes Uncompressed(const UncompressedLayout& layout, uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    // Halving the longer side matches FullChainLength, so the count is the highest CheckDdsHeader
    // accepts: 5x7 goes 7, 3, 1 and gives 3 levels.
    for (uint32_t side = width > height ? width : height; side > 1; side /= 2)
        ++levels;
    Bytes b;
    // Without 0x20000 the checker would ignore the level count and take 1. The linear size stays 0
    // here; PrepareDdsForDecoder fills it in.
    b.text("DDS ").u32(124).u32(0x1007 | 0x20000 | 0x8).u32(height).u32(width).u32(0).u32(0).u32(levels);
    b.zeros(44).u32(32).u32(layout.pixelFlags).u32(0).u32(layout.bitCount);
    for (uint32_t mask : layout.masks)
        b.u32(mask);
    // A zero second capability word means neither cube map nor volume, and the last 12 bytes bring
    // the header to kDdsHeaderSize.
    b.u32(0x401008).u32(0).zeros(12);
    size_t bytes = 0;
    for (uint32_t level = 0, w = width, h = height; level < levels; ++level) {
        // For 5x7 at 16 bits the levels are 5x7, 2x3 and 1x1, so 70 + 12 + 2 = 84 bytes.
        bytes += size_t(w) * h * (layout.bitCount / 8);
        // Sides stop at 1; at 0 the 1x1 level of a 1x3 image would add no bytes.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // As 97 is odd, values repeat only after 256 bytes: 31, 128, 225, 66 and so on.
    for (size_t i = 0; i < bytes; ++i)
        b.data.push_back(static_cast<unsigned char>(i * 97 + 31));
    return b;
}

void SaveDdsSeeds(const std::string& dir)
{
    // Masks stand in the order red, green, blue, alpha, each one run of at most 8 bits, as
    // MaskReadRight demands.
    const UncompressedLayout layouts[] = {
        { "r5g6b5", 0x40, 16, { 0xF800, 0x07E0, 0x001F, 0 } },
        { "x1r5g5b5", 0x40, 16, { 0x7C00, 0x03E0, 0x001F, 0 } },
        { "a1r5g5b5", 0x41, 16, { 0x7C00, 0x03E0, 0x001F, 0x8000 } },
        { "a4r4g4b4", 0x41, 16, { 0x0F00, 0x00F0, 0x000F, 0xF000 } },
        { "x4r4g4b4", 0x40, 16, { 0x0F00, 0x00F0, 0x000F, 0 } },
        { "a8r3g3b2", 0x41, 16, { 0xE0, 0x1C, 0x03, 0xFF00 } },
        { "r3g3b2", 0x40, 8, { 0xE0, 0x1C, 0x03, 0 } },
        { "x8r8g8b8", 0x40, 32, { 0xFF0000, 0xFF00, 0xFF, 0 } },
        { "a8b8g8r8", 0x41, 32, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 } },
        { "l8", 0x20000, 8, { 0xFF, 0, 0, 0 } },
        { "a8l8", 0x20001, 16, { 0xFF, 0, 0, 0xFF00 } },
    };
    for (const UncompressedLayout& layout : layouts) {
        for (uint32_t side : { 1u, 5u }) {
            Save(dir + "/seed-" + layout.name + "-" + std::to_string(side) + "x" + std::to_string(side + 2) + ".dds",
                 Uncompressed(layout, side, side + 2));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--dds") {
        SaveDdsSeeds(argv[2]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER | --dds FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    File one;
    one.children = { Quad("wood", kFormat64) };
    Save(dir + "/one-mesh-64.zqm", one.bytes());

    File two;
    two.leadBlock = "lead";
    // One child of each format puts both in a single file.
    two.children = { Quad("a", kFormat64), Quad("b", 0) };
    Save(dir + "/two-meshes.zqm", two.bytes());

    File skipped;
    skipped.children = { Quad("a", 0), Quad("b", 0) };
    skipped.readSecond = false;
    Save(dir + "/second-not-read.zqm", skipped.bytes());
    return 0;
}
