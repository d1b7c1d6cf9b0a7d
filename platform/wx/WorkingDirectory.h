#pragma once
// Keeps the process's working directory across a call that may change it
// (a file dialog): saved on construction, put back on destruction. The path
// is held at any length. When it cannot be read (the directory was removed),
// nothing is put back.

#include <filesystem>

class CWorkingDirectoryKeeper {
public:
    CWorkingDirectoryKeeper();
    ~CWorkingDirectoryKeeper();
    CWorkingDirectoryKeeper(const CWorkingDirectoryKeeper&) = delete;
    CWorkingDirectoryKeeper& operator=(const CWorkingDirectoryKeeper&) = delete;

    // Puts the saved directory back now (the destructor then does nothing).
    void Restore();

private:
    std::filesystem::path m_saved;
    bool m_haveSaved = false;
};
