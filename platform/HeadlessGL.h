#pragma once
// An OpenGL context that needs no display: EGL on Mesa's surfaceless
// platform with a pbuffer as its default framebuffer. The command-line tool
// renders through it and the tests read its pixels back. Like the view's own
// context, it is made current once on the calling thread and stays current.

#include <string>

class HeadlessGL {
public:
    HeadlessGL() = default;
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    // Creates a desktop-GL (compatibility) context with an RGBA colour buffer
    // and a depth buffer of width x height pixels and makes it current.
    // On failure returns false and leaves a reason in error().
    bool Create(int width, int height);

    void Swap();  // presents the frame; a pbuffer has nothing to present
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::string& error() const { return m_error; }

private:
    void Release();

    void* m_display = nullptr;
    void* m_surface = nullptr;
    void* m_context = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::string m_error;
};
