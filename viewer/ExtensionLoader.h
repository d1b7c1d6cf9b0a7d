#pragma once
// The GL extension loader, set up by the viewer on every model load as its
// design has it; nothing uses the entry points it resolves. Kept in a file
// of its own because its header must come before every other GL header.

void InitExtensionLoader();
