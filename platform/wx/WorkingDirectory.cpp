/*
 * Reads and restores the directory through the error-code overloads, so a filesystem failure does
 * not throw, even in the destructor.
 */
#include "WorkingDirectory.h"

#include <system_error>

CWorkingDirectoryKeeper::CWorkingDirectoryKeeper()
{
    std::error_code error;
    m_saved = std::filesystem::current_path(error);
    m_haveSaved = !error;
}

CWorkingDirectoryKeeper::~CWorkingDirectoryKeeper()
{
    Restore();
}

void CWorkingDirectoryKeeper::Restore()
{
    if (!m_haveSaved)
        return;
    // Cleared before the attempt, so later calls do nothing.
    m_haveSaved = false;
    std::error_code ignored;  // a directory removed meanwhile cannot be entered again
    std::filesystem::current_path(m_saved, ignored);
}
