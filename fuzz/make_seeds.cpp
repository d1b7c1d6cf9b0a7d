// Writes the fuzzers' seed corpus: a few small valid ZQM files.
#include "ZqmBuilder.h"

#include <cstdio>
#include <string>

using namespace zqmbuilder;

namespace {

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
    c.nameBlock = name + std::string(1, '\0');
    c.vertexFormat = format;
    c.vertices = { { -1, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 },
                   { 1, 1, 0, 0, 0, 1, 1, 1 }, { -1, 1, 0, 0, 0, 1, 0, 1 } };
    c.indices = { 0, 1, 2, 0, 2, 3 };
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    File one;
    one.children = { Quad("wood", kFormat64) };
    Save(dir + "/one-mesh-64.zqm", one.bytes());

    File two;
    two.leadBlock = "lead";
    two.children = { Quad("a", kFormat64), Quad("b", 0) };
    Save(dir + "/two-meshes.zqm", two.bytes());

    File skipped;
    skipped.children = { Quad("a", 0), Quad("b", 0) };
    skipped.readSecond = false;
    Save(dir + "/second-not-read.zqm", skipped.bytes());
    return 0;
}
