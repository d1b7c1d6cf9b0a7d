#include "ExtensionLoader.h"

#include <GL/glew.h>

void InitExtensionLoader()
{
    glewInit(); // its result is of no use: no extension is called
}
