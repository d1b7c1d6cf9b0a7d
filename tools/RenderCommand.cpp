#include "Commands.h"

#include "FitCamera.h"
#include "Headlight.h"
#include "PngFile.h"
#include "RenderPass.h"
#include "TexturePrefix.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <GL/gl.h>

#include <vector>

int RunRender(const ToolOptions& options)
{
    HeadlessGL gl;   // outlives the model, whose release deletes its textures
    if (!gl.Create(options.width, options.height)) {
        ReportError("cannot make an off-screen GL context of " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) + ": " + gl.error());
        return kExitFailed;
    }
    SetupFixedGLState();
    ResizeViewport(options.width, options.height);
    if (options.shading)
        StartHeadlight();

    const std::string prefix = ChooseTexturePrefix(options.prefix, options.modelPath).prefix;
    ModelPtr model = OpenModel(options.modelPath, prefix);
    if (!model)
        return kExitFailed;

    g_nYaw = options.yaw;
    g_nPitch = options.pitch;
    g_fZoom = options.zoom;
    if (options.fit && !FitModelToFrame(*model, options.yaw, options.pitch, g_fZoom))
        ReportError("the model has no finite bounds to fit; drawn at distance " + std::to_string(g_fZoom));

    MouseState idle;
    RenderFrame(model.get(), idle);

    std::vector<unsigned char> pixels(static_cast<size_t>(options.width) * options.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    std::string reason;
    if (!WritePngRgb(options.outputPath, options.width, options.height, pixels.data(), true, reason)) {
        ReportError("cannot write " + options.outputPath + ": " + reason);
        return kExitFailed;
    }
    return kExitOk;
}
