// The System Log window: a modal dialog with its title and nothing in it.

#pragma once

#include <wx/dialog.h>

class UI__LogWindow : public wxDialog {
public:
    explicit UI__LogWindow(const wxString& title);
};
