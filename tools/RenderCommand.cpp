#include "Commands.h"

#include "FitCamera.h"
#include "Headlight.h"
#include "OutputCheck.h"
#include "PngFile.h"
#include "RenderPass.h"
#include "TexturePrefix.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <GL/gl.h>

#include <vector>

namespace {

bool HasSomethingToDraw(const Model& model)
{
    for (int slot = 0; slot < model.meshCount; ++slot) {
        const Mesh& mesh = model.meshes[slot];
        if (mesh.vertices.empty())
            continue;
        for (const IndexRun& run : mesh.wholeRuns) {
            if (run.count > 0)
                return true;
        }
    }
    return false;
}

} // namespace

int RunRender(const ToolOptions& options)
{
    const std::string refused = RefuseOutput(options.outputPath, options.modelPath, false);
    if (!refused.empty()) {
        ReportError("cannot write " + options.outputPath + ": " + refused);
        return kExitFailed;
    }
    // The picture's buffers are weighed before the GL context makes them.
    const std::string tooLarge = PictureMemoryRefusal(options.maxMemory, options.width, options.height);
    if (!tooLarge.empty()) {
        ReportError("cannot render " + ModelDisplayName(options.modelPath) + ": " + tooLarge);
        return kExitFailed;
    }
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

    // Made before the model is read, so that the model's share of the
    // memory ceiling leaves room for the picture.
    std::vector<unsigned char> pixels(static_cast<size_t>(options.width) * options.height * 3);

    const std::string prefix = ChooseTexturePrefix(options.prefix, options.modelPath).prefix;
    ModelPtr model = OpenModel(options.modelPath, prefix, options);
    if (!model)
        return kExitFailed;
    // A black picture would pass for a thumbnail of an empty model; a file
    // manager shows its own icon for a file that gives none.
    if (!HasSomethingToDraw(*model)) {
        ReportError("nothing to draw in " + ModelDisplayName(options.modelPath));
        return kExitFailed;
    }

    g_nYaw = options.yaw;
    g_nPitch = options.pitch;
    g_fZoom = options.zoom;
    if (options.fit && !FitModelToFrame(*model, options.yaw, options.pitch, g_fZoom))
        ReportError("the model has no finite bounds to fit; drawn at distance " + std::to_string(g_fZoom));

    MouseState idle;
    RenderFrame(model.get(), idle);

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    std::string reason;
    const TimeLimitDeferred saving;
    if (!WritePngRgb(options.outputPath, options.width, options.height, pixels.data(), true, reason)) {
        ReportError("cannot write " + options.outputPath + ": " + reason);
        return kExitFailed;
    }
    return kExitOk;
}
