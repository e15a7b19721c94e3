// The mount panel "Controls: Mount": its connection area, with which the
// mount client reaches a server and connects its mount. The device page
// shows the notice "No Controls Available" until the mount is connected.

#include "ui/main/primary_ui_02.h"

void Korvinex_Primary_UI_02::Build_Mount_Panel(wxWindow* parent, wxBoxSizer* sizer) {
    const Panel_Start start = Begin_Device_Panel(parent, 0);
    Mount_Panel.device_page_sizer = new wxBoxSizer(wxVERTICAL);
    Mount_Panel.notice_sizer = Build_No_Controls_Sizer(start.window);
    Mount_Panel.device_page_sizer->Add(Mount_Panel.notice_sizer, 0, wxEXPAND | wxALL, 5);
    Finish_Device_Panel(start.window, 0, sizer);
}
