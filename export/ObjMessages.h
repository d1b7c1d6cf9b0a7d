#pragma once
// The texts that a save shows the user, in one place for the viewer, the
// command-line tool and the tests.

// Both files written and closed.
constexpr const char* kSavedText = "Файл сохранен";
constexpr const char* kSavedCaption = "Сообщение";

constexpr const char* kSaveErrorCaption = "Ошибка";
// The OBJ file cannot be created.
constexpr const char* kCannotCreateObjText = "Невозможно создать файл.";
// Followed by the file's path: the material library cannot be created.
constexpr const char* kCannotCreateFileText = "Невозможно создать файл: ";
// Followed by the file's path: a file was created but not completely written.
constexpr const char* kCannotWriteFileText = "Невозможно записать файл: ";
