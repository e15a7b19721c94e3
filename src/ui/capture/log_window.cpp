/*
 * Builds the log dialog as a bare wxDialog without a parent window.
 */
#include "ui/capture/log_window.h"

UI__LogWindow::UI__LogWindow(const wxString& title) : wxDialog(nullptr, wxID_ANY, title) {}
