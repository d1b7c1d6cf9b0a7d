#pragma once
// Writes ZQM files field by field, so that each file reads as its layout: a
// file start with its links, then children at known places. The tests, the
// fuzz seeds, the benchmarks and the bundled sample's generator all write
// their models with it.

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zqmbuilder {

class Bytes {
public:
    Bytes& word(int32_t value) { return put(&value, 4); }
    Bytes& u32(uint32_t value) { return put(&value, 4); }
    Bytes& f32(float value) { return put(&value, 4); }
    Bytes& u16(uint16_t value) { return put(&value, 2); }
    Bytes& zeros(size_t count) { data.insert(data.end(), count, 0); return *this; }
    Bytes& fill(size_t count, unsigned char byte) { data.insert(data.end(), count, byte); return *this; }
    Bytes& text(const std::string& s) { return put(s.data(), s.size()); }
    Bytes& append(const Bytes& other) { return put(other.data.data(), other.data.size()); }
    Bytes& put(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    // Overwrites a 32-bit word at a byte offset already written.
    void patch(size_t offset, int32_t value) { std::memcpy(&data[offset], &value, 4); }
    size_t size() const { return data.size(); }

    std::vector<unsigned char> data;
};

// One vertex as the file stores it (y not yet scaled).
struct FileVertex {
    float x, y, z, nx, ny, nz, u, v;
};

constexpr int32_t kFormat64 = 0x240E3300;
constexpr int32_t kAuto = INT32_MIN;  // a count or length taken from the data

// One child record as the reader expects it. The counts and the name length
// default to the sizes of the data but may be set to lie.
struct Child {
    int32_t header0 = 1;
    int32_t header1 = 44;
    std::string nameBlock = "tex";   // the whole name block, zero bytes included
    int32_t nameLength = kAuto;
    int32_t vertexFormat = kFormat64;
    std::vector<FileVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t vertexCount = kAuto;
    int32_t indexCount = kAuto;

    Bytes bytes() const
    {
        Bytes b;
        b.word(header0).word(header1).zeros(44).word(0);
        b.word(nameLength != kAuto ? nameLength : static_cast<int32_t>(nameBlock.size()));
        b.text(nameBlock);
        b.word(0).word(0).word(vertexFormat);
        b.word(vertexCount != kAuto ? vertexCount : static_cast<int32_t>(vertices.size()));
        for (const FileVertex& v : vertices) {
            if (vertexFormat == kFormat64) {
                b.word(0).f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz);
                b.zeros(28).f32(v.u).f32(v.v);
            } else {
                b.f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz);
                b.zeros(24).f32(v.u).f32(v.v).zeros(4);
            }
        }
        b.word(0).word(0);
        b.word(indexCount != kAuto ? indexCount : static_cast<int32_t>(indices.size()));
        for (uint16_t i : indices)
            b.u16(i);
        return b;
    }
};

// A whole file: the start block with the lead block and the four links, then
// the first child right after link4 (link1 = 9) and the second child, when
// there is one, right after the first (link4 chosen to point there).
struct File {
    std::string leadBlock;
    std::vector<Child> children;   // 0, 1 or 2
    bool readSecond = true;        // false: link2 = link4 + 8

    Bytes bytes() const
    {
        Bytes b;
        b.zeros(52).word(0).word(static_cast<int32_t>(leadBlock.size())).text(leadBlock);
        const int32_t L = static_cast<int32_t>(leadBlock.size());
        const Bytes first = children.empty() ? Bytes() : children[0].bytes();
        // First child at link1 + L + 67 = 76 + L; second at link4 + L + 84.
        const int32_t link1 = 9;
        const int32_t secondAt = 76 + L + static_cast<int32_t>(first.size());
        const int32_t link4 = children.size() > 1 ? secondAt - L - 84 : 0x7000000;
        const int32_t link2 = readSecond && children.size() > 1 ? link4 : link4 + 8;
        b.word(link1).word(link2).word(0).word(link4);
        b.append(first);
        if (children.size() > 1)
            b.append(children[1].bytes());
        return b;
    }
};

} // namespace zqmbuilder
