#include "Commands.h"

#include "FitCamera.h"
#include "Headlight.h"
#include "HeadlessGL.h"
#include "MeshTextureGl.h"
#include "OutputCheck.h"
#include "PngFile.h"
#include "RenderPass.h"
#include "TexturePrefix.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <GL/gl.h>

#include <optional>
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

// The render pass clears to black with alpha 0, but a drawn pixel takes its
// alpha from the texture (or the lit material), which the viewer never
// shows. What was drawn is told by the depth buffer instead: every pixel
// that a triangle reached is opaque, the rest keeps alpha 0.
void MakeBackgroundTransparent(std::vector<unsigned char>& rgba, const std::vector<GLuint>& depths)
{
    const GLuint cleared = 0xFFFFFFFFu;   // the far plane's depth, as the clear leaves it
    for (size_t i = 0; i < depths.size(); ++i)
        rgba[i * 4 + 3] = depths[i] == cleared ? 0 : 255;
}

} // namespace

int RunRender(const ToolOptions& options)
{
    PlannedOutput picture{ options.outputPath, "the picture" };
    picture.anyDevice = true;   // /dev/null, a terminal, a pipe: whatever OUT names
    const std::string refused = RefuseOutputs({ picture }, { options.modelPath });
    if (!refused.empty()) {
        ReportError(refused);
        return kExitFailed;
    }
    // The picture's buffers are weighed before the GL context makes them.
    const std::string tooLarge = PictureMemoryRefusal(options.maxMemory, options.width, options.height);
    if (!tooLarge.empty()) {
        ReportError("cannot render " + zqm::ModelDisplayName(options.modelPath) + ": " + tooLarge);
        return kExitFailed;
    }
    HeadlessGL gl;   // outlives the model, whose release deletes its textures
    if (!gl.Create(options.width, options.height)) {
        ReportError("cannot make an off-screen GL context of " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) + ": " + gl.error());
        return kExitFailed;
    }
    UseGlTextures();
    SetupFixedGLState();
    ResizeViewport(options.width, options.height);
    if (options.shading)
        StartHeadlight();

    // Made before the model is read, so that the model's share of the
    // memory ceiling leaves room for the picture (and, for a transparent
    // background, its depths).
    const bool transparent = options.background == RenderBackground::Transparent;
    const size_t pixelCount = static_cast<size_t>(options.width) * options.height;
    std::vector<unsigned char> pixels(pixelCount * (transparent ? 4 : 3));
    std::vector<GLuint> depths(transparent ? pixelCount : 0);

    const std::string prefix =
        ChooseTexturePrefix(options.prefix, options.settingsBesideModel, options.modelPath).prefix;
    ModelPtr model = zqm::OpenModel(options.modelPath, prefix, options);
    if (!model)
        return kExitFailed;
    // A black picture would pass for a thumbnail of an empty model; a file
    // manager shows its own icon for a file that gives none.
    if (!HasSomethingToDraw(*model)) {
        ReportError("nothing to draw in " + zqm::ModelDisplayName(options.modelPath));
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
    if (transparent) {
        glReadPixels(0, 0, options.width, options.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glReadPixels(0, 0, options.width, options.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths.data());
        MakeBackgroundTransparent(pixels, depths);
    } else {
        glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }

    std::string reason;
    // A file being saved is finished before the time limit ends the run; a
    // stream has no old contents to keep, and its reader may never read.
    std::optional<TimeLimitDeferred> saving;
    if (!IsStreamOutput(options.outputPath))
        saving.emplace();
    const std::string file = OutputFilePath(options.outputPath);
    const bool written =
        transparent ? zqm::WritePngRgba(file, options.width, options.height, pixels.data(), true, reason)
                    : zqm::WritePngRgb(file, options.width, options.height, pixels.data(), true, reason);
    if (!written) {
        ReportError("cannot write " + OutputDisplayName(options.outputPath) + ": " + reason);
        return kExitFailed;
    }
    return kExitOk;
}
