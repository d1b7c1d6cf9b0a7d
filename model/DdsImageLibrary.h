#pragma once
// DDS decoding by the image library. It keeps global state (its current
// image), so every call into it is made under one lock: several threads may
// decode at once, one at a time inside the library. Its headers stay in the
// .cpp, and only builds that decode with it link it.

#include "DdsCheck.h"
#include "DdsImage.h"

#include <cstddef>
#include <functional>
#include <string>

namespace zqm {

// Decodes the used bytes of a DDS file that PrepareDdsForDecoder has passed
// (its header rewritten, layout from CheckDdsHeader) and hands level 0 to
// use, as DecodeDds describes, while the lock is held. False with why in
// reason when the library fails or gives other than the header's image.
bool DecodeCheckedDdsWithImageLibrary(unsigned char* bytes, size_t used, const DdsLayout& layout,
                                      std::string& reason, const std::function<void(const DecodedPixels&)>& use);

} // namespace zqm
