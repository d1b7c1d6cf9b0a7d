/*
 * Sets up an OpenGL context that draws into an offscreen EGL pbuffer, so no window is needed.
 * Create stores each handle as soon as it exists, and Release tears down whatever has been stored,
 * which also covers a Create that stopped halfway.
 */
#include "HeadlessGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace {

// Tries Mesa's surfaceless platform first, then the default display; a display is returned only
// once eglInitialize has succeeded on it.
EGLDisplay OpenDisplay()
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

} // namespace

HeadlessGL::~HeadlessGL() { Release(); }

bool HeadlessGL::Create(int width, int height)
{
    // Lets Create be called again without leaking the previous context.
    Release();
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY) {
        m_error = "no EGL display";
        return false;
    }
    m_display = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_error = "EGL has no desktop OpenGL";
        return false;
    }
    const EGLint configAttribs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, so the count is tested too.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        m_error = "no EGL pbuffer configuration with RGBA and depth";
        return false;
    }
    const EGLint surfaceAttribs[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        m_error = "cannot create an EGL pbuffer";
        return false;
    }
    m_surface = surface;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        m_error = "cannot create an EGL context";
        return false;
    }
    m_context = context;
    if (!eglMakeCurrent(display, surface, surface, context)) {
        m_error = "cannot make the EGL context current";
        return false;
    }
    // Set last, so the size stays 0 by 0 unless the context is current.
    m_width = width;
    m_height = height;
    return true;
}

void HeadlessGL::Swap()
{
    if (m_display && m_surface)
        eglSwapBuffers(m_display, m_surface);
}

void HeadlessGL::Release()
{
    if (m_display) {
        // Unbinding comes first because EGL puts off destroying a context or surface that is still
        // current.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context)
            eglDestroyContext(m_display, m_context);
        if (m_surface)
            eglDestroySurface(m_display, m_surface);
        eglTerminate(m_display);
    }
    // Cleared handles make a second Release, such as the destructor's, skip the EGL calls.
    m_display = m_surface = m_context = nullptr;
    m_width = m_height = 0;
}
