#include "DdsFile.h"

#include <IL/il.h>

namespace sample {

bool SaveDxt1(const Image& image, const std::string& path)
{
    ilInit();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    bool saved = ilTexImage(image.width, image.height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                            const_cast<uint8_t*>(image.rgb.data())) == IL_TRUE;
    // Our rows run top first; telling the library so keeps it from flipping them.
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    ilEnable(IL_FILE_OVERWRITE);
    ilSetInteger(IL_DXTC_FORMAT, IL_DXT1);
    saved = saved && ilSave(IL_DDS, path.c_str()) == IL_TRUE;
    ilDeleteImages(1, &name);
    return saved;
}

} // namespace sample
