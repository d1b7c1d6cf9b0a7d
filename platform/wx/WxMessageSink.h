#pragma once
// Puts the program's message boxes on screen as the toolkit's modal boxes.

// Installs the sink behind ShowMessageBox: OK button alone, no owner window,
// the stop icon for MessageIcon::Stop and no icon otherwise.
void InstallWxMessageSink();
