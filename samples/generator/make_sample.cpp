// Writes the bundled sample into the folder given (the project's samples/).
//   make_sample samples
#include "SampleFiles.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample FOLDER\n");
        return 2;
    }
    std::string error;
    if (!sample::WriteSampleFiles(argv[1], error)) {
        std::fprintf(stderr, "make_sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
