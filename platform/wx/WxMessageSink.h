#pragma once
// Puts the program's message boxes on screen as the toolkit's modal boxes.

// Installs the sink behind ShowMessageBox: OK button alone, no owner window,
// the error type for MessageIcon::Stop and none otherwise, and wide enough
// for the window manager to show the whole caption.
void InstallWxMessageSink();
