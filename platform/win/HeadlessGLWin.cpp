#include "HeadlessGL.h"

#include <windows.h>

#include <GL/gl.h>

// A context of the system's OpenGL (the graphics driver's, or Mesa's under
// Wine) on a window that is never shown, drawing into a framebuffer object
// of the size asked for: a hidden window's own pixels belong to no screen,
// and the driver need not keep them. Where the driver has no framebuffer
// objects (the system's own OpenGL 1.1), the window's back buffer is used.

namespace {

constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kRgba8 = 0x8058;
constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kFramebufferComplete = 0x8CD5;

using GenFunction = void(APIENTRY*)(GLsizei, GLuint*);
using BindFunction = void(APIENTRY*)(GLenum, GLuint);
using StorageFunction = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLsizei);
using AttachFunction = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint);
using StatusFunction = GLenum(APIENTRY*)(GLenum);

template <typename Function>
Function GLFunction(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

const wchar_t kWindowClass[] = L"ZQMHeadlessGL";

bool RegisterWindowClass()
{
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// Binds a framebuffer object with an RGBA colour buffer and a depth buffer of
// width x height. False when the driver has none or cannot make one.
bool BindFramebufferObject(int width, int height)
{
    const auto genFramebuffers = GLFunction<GenFunction>("glGenFramebuffers");
    const auto bindFramebuffer = GLFunction<BindFunction>("glBindFramebuffer");
    const auto genRenderbuffers = GLFunction<GenFunction>("glGenRenderbuffers");
    const auto bindRenderbuffer = GLFunction<BindFunction>("glBindRenderbuffer");
    const auto renderbufferStorage = GLFunction<StorageFunction>("glRenderbufferStorage");
    const auto framebufferRenderbuffer = GLFunction<AttachFunction>("glFramebufferRenderbuffer");
    const auto checkFramebufferStatus = GLFunction<StatusFunction>("glCheckFramebufferStatus");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !renderbufferStorage ||
        !framebufferRenderbuffer || !checkFramebufferStatus)
        return false;
    // The objects go with the context.
    GLuint framebuffer = 0, buffers[2] = {};
    genFramebuffers(1, &framebuffer);
    genRenderbuffers(2, buffers);
    bindFramebuffer(kFramebuffer, framebuffer);
    bindRenderbuffer(kRenderbuffer, buffers[0]);
    renderbufferStorage(kRenderbuffer, kRgba8, width, height);
    framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, buffers[0]);
    bindRenderbuffer(kRenderbuffer, buffers[1]);
    renderbufferStorage(kRenderbuffer, kDepthComponent24, width, height);
    framebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, buffers[1]);
    bindRenderbuffer(kRenderbuffer, 0);
    if (checkFramebufferStatus(kFramebuffer) == kFramebufferComplete)
        return true;
    bindFramebuffer(kFramebuffer, 0);
    return false;
}

} // namespace

HeadlessGL::~HeadlessGL() { Release(); }

bool HeadlessGL::Create(int width, int height)
{
    Release();
    if (!RegisterWindowClass()) {
        m_error = "cannot register the hidden window's class";
        return false;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        m_error = "cannot create a hidden window";
        return false;
    }
    m_display = window;
    HDC dc = GetDC(window);
    if (!dc) {
        m_error = "cannot get the hidden window's device context";
        return false;
    }
    m_surface = dc;
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(dc, &format);
    if (chosen == 0 || !SetPixelFormat(dc, chosen, &format)) {
        m_error = "no OpenGL pixel format with RGBA and depth";
        return false;
    }
    HGLRC context = wglCreateContext(dc);
    if (!context) {
        m_error = "cannot create an OpenGL context";
        return false;
    }
    m_context = context;
    if (!wglMakeCurrent(dc, context)) {
        m_error = "cannot make the OpenGL context current";
        return false;
    }
    BindFramebufferObject(width, height);
    m_width = width;
    m_height = height;
    return true;
}

void HeadlessGL::Swap()
{
    // The frame stays where it was drawn, for reading back.
    glFinish();
}

void HeadlessGL::Release()
{
    if (m_context) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(static_cast<HGLRC>(m_context));
    }
    if (m_surface)
        ReleaseDC(static_cast<HWND>(m_display), static_cast<HDC>(m_surface));
    if (m_display)
        DestroyWindow(static_cast<HWND>(m_display));
    m_display = m_surface = m_context = nullptr;
    m_width = m_height = 0;
}
