/*
 * Splits paths by text search alone, without asking the file system; FileStem removes exactly what
 * FolderPrefix returns.
 */
#include "FilePath.h"

std::string FolderPrefix(const std::string& path)
{
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileStem(const std::string& path)
{
    std::string name = path.substr(FolderPrefix(path).size());
    const size_t dot = name.rfind('.');
    // "a.tar.gz" loses only ".gz".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}
