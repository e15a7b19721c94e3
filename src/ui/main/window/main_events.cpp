// The main window's event table: every control, menu item, timer and
// notification of the window reaches its handler here, rows of one event
// type taking the event in table order. A handler whose function this build
// does not have yet reports that instead of ignoring the user.

#include <wx/app.h>
#include <wx/textentry.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

// Notifications travel as wxEVT_TEXT events, the type a text control also sends for each edit, so
// only the id tells them apart. An id used with this macro must not belong to a text control in
// the window, or typing there would run the notification's handler. The handler takes a
// wxCommandEvent. A worker thread has to queue the event, for example with wxQueueEvent, because
// processing it directly would run the handler, and its window calls, in the worker's thread.
#define KVX_NOTE(id, handler) EVT_COMMAND(id, wxEVT_TEXT, handler)
// Makes nine rows for one slider, covering the same nine event types as the window-wide EVT_SCROLL
// row. Every event that could reach these rows therefore passes On_Slider_Scroll first, and
// arrives here only if that method skips it. A type dropped from this list would go unheard by the
// slider's own handler, with no error. Uses of the macro take no semicolon, since each row inside
// already ends with its own comma.
#define KVX_ALL_SCROLL(id, handler)                                                            \
    EVT_COMMAND_SCROLL_TOP(id, handler)                                                        \
    EVT_COMMAND_SCROLL_BOTTOM(id, handler)                                                     \
    EVT_COMMAND_SCROLL_LINEUP(id, handler)                                                     \
    EVT_COMMAND_SCROLL_LINEDOWN(id, handler)                                                   \
    EVT_COMMAND_SCROLL_PAGEUP(id, handler)                                                     \
    EVT_COMMAND_SCROLL_PAGEDOWN(id, handler)                                                   \
    EVT_COMMAND_SCROLL_THUMBTRACK(id, handler)                                                 \
    EVT_COMMAND_SCROLL_THUMBRELEASE(id, handler)                                               \
    EVT_COMMAND_SCROLL_CHANGED(id, handler)

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Korvinex_Capture, Korvinex_Primary_UI)
    // Buttons.
    EVT_BUTTON(Main_Id::Section_Intensity, UI__Korvinex_Capture::On_Toggle_Section_Intensity)
    EVT_BUTTON(Main_Id::Section_Camera, UI__Korvinex_Capture::On_Toggle_Section_Camera)
    EVT_BUTTON(Main_Id::Section_Exposure, UI__Korvinex_Capture::On_Toggle_Section_Exposure)
    EVT_BUTTON(Main_Id::Section_Colour, UI__Korvinex_Capture::On_Toggle_Section_Colour)
    EVT_BUTTON(Main_Id::Section_Histogram, UI__Korvinex_Capture::On_Toggle_Section_Histogram)
    EVT_BUTTON(Main_Id::Section_Preview, UI__Korvinex_Capture::On_Toggle_Section_Preview)
    EVT_BUTTON(Main_Id::Section_Misc, UI__Korvinex_Capture::On_Toggle_Section_Misc)
    EVT_BUTTON(Main_Id::Section_Profiles, UI__Korvinex_Capture::On_Toggle_Section_Profiles)
    EVT_BUTTON(Main_Id::Section_Thermal, UI__Korvinex_Capture::On_Toggle_Section_Thermal)
    EVT_BUTTON(Main_Id::Button_Capture, UI__Korvinex_Capture::On_Capture_Button)
    EVT_BUTTON(Main_Id::Button_Reset_Dropped, UI__Korvinex_Capture::On_Reset_Dropped_Frames)
    EVT_BUTTON(Main_Id::Button_Auto_WB, UI__Korvinex_Capture::On_Auto_WB_Button)
    EVT_BUTTON(Main_Id::Button_Auto_Exposure, UI__Korvinex_Capture::On_Auto_Exposure_Button)
    EVT_BUTTON(Main_Id::Button_Auto_Gain, UI__Korvinex_Capture::On_Auto_Gain_Button)
    EVT_BUTTON(Main_Id::Button_Software_WB, UI__Korvinex_Capture::On_Software_WB_Button)
    EVT_BUTTON(Main_Id::Button_Custom_Resolution, UI__Korvinex_Capture::On_Custom_Resolution_Button)
    EVT_BUTTON(Main_Id::Button_Misc_Version, UI__Korvinex_Capture::On_Misc_Button)
    EVT_BUTTON(Main_Id::Button_Misc_Donate, UI__Korvinex_Capture::On_Misc_Button)
    EVT_BUTTON(Main_Id::Button_Misc_Contact, UI__Korvinex_Capture::On_Misc_Button)
    EVT_BUTTON(Main_Id::Button_Fire_Shutter, UI__Korvinex_Capture::On_Fire_Shutter)
    EVT_BUTTON(Main_Id::Button_Cancel_Exposure, UI__Korvinex_Capture::On_Cancel_Exposure_Button)
    EVT_BUTTON(Main_Id::Button_Shutter_Loop, UI__Korvinex_Capture::On_Shutter_Loop)
    EVT_BUTTON(Main_Id::Button_Usb_Speed_Auto, UI__Korvinex_Capture::On_USB_Speed_Auto)
    EVT_BUTTON(Main_Id::Button_Usb_Bandwidth_Auto, UI__Korvinex_Capture::On_USB_Bandwidth_Auto)
    EVT_BUTTON(Main_Id::Button_One_Touch_WB, UI__Korvinex_Capture::On_One_Touch)
    EVT_BUTTON(Main_Id::Button_One_Touch_Gain, UI__Korvinex_Capture::On_One_Touch)
    EVT_BUTTON(Main_Id::Button_One_Touch_Exposure, UI__Korvinex_Capture::On_One_Touch)
    EVT_BUTTON(Main_Id::Button_Live_View, UI__Korvinex_Capture::On_Live_View)
    EVT_BUTTON(Main_Id::Button_Take_Snapshot, UI__Korvinex_Capture::On_Take_Snapshot)
    EVT_BUTTON(Main_Id::Button_Snapshot_Config, UI__Korvinex_Capture::On_Snapshot_Config)
    EVT_BUTTON(Main_Id::Button_Expose_Now, UI__Korvinex_Capture::On_Expose_Now)
    EVT_BUTTON(Main_Id::Button_Dslr_Resync, UI__Korvinex_Capture::On_Dslr_Resync)
    EVT_BUTTON(Main_Id::Button_Profile_New, UI__Korvinex_Capture::On_Profile_Button)
    EVT_BUTTON(Main_Id::Button_Profile_Manage, UI__Korvinex_Capture::On_Profile_Button)
    EVT_BUTTON(Main_Id::Button_Profile_Save, UI__Korvinex_Capture::On_Profile_Button)
    EVT_BUTTON(Main_Id::Button_Profile_Load, UI__Korvinex_Capture::On_Profile_Button)
    EVT_BUTTON(Main_Id::Column_Left, UI__Korvinex_Capture::On_Toggle_Column)
    EVT_BUTTON(Main_Id::Column_Right, UI__Korvinex_Capture::On_Toggle_Column)
    EVT_BUTTON(Main_Id::Column_Bottom, UI__Korvinex_Capture::On_Toggle_Column)
    EVT_BUTTON(Main_Id::Button_Connect_Camera, UI__Korvinex_Capture::On_Connect_Camera)

    // Window-wide.
    EVT_MENU_OPEN(UI__Korvinex_Capture::On_Menu_Open)
    EVT_MENU_CLOSE(UI__Korvinex_Capture::On_Menu_Close)
    EVT_CLOSE(UI__Korvinex_Capture::On_Close_Window)
    EVT_SYS_COLOUR_CHANGED(UI__Korvinex_Capture::On_System_Colour_Changed)
    EVT_SIZE(UI__Korvinex_Capture::On_Size)
    EVT_MAXIMIZE(UI__Korvinex_Capture::On_Maximize)

    // Menu items.
    EVT_MENU(Main_Id::Menu_Exit, UI__Korvinex_Capture::On_Menu_Exit)
    EVT_MENU(Main_Id::Menu_About, UI__Korvinex_Capture::On_About)
    EVT_MENU(Main_Id::Menu_System_Information, UI__Korvinex_Capture::On_System_Information)
    EVT_MENU(Main_Id::Menu_Output_Format, UI__Korvinex_Capture::On_Output_Options)
    EVT_MENU(Main_Id::Menu_Run_Duration, UI__Korvinex_Capture::On_Run_Duration)
    EVT_MENU(Main_Id::Menu_Monitor_Timeouts, UI__Korvinex_Capture::On_Connection_Monitor_Options)
    EVT_MENU(Main_Id::Menu_Snapshot_Settings, UI__Korvinex_Capture::On_Snapshot_Settings)
    EVT_MENU(Main_Id::Menu_Motion_Detection, UI__Korvinex_Capture::On_Motion_Detection)
    EVT_MENU(Main_Id::Menu_Version_Check, UI__Korvinex_Capture::On_Version_Check_Toggle)
    EVT_MENU(Main_Id::Menu_Font_Small, UI__Korvinex_Capture::On_Font_Size)
    EVT_MENU(Main_Id::Menu_Font_Medium, UI__Korvinex_Capture::On_Font_Size)
    EVT_MENU(Main_Id::Menu_Font_Large, UI__Korvinex_Capture::On_Font_Size)
    EVT_MENU(Main_Id::Menu_Font_Largest, UI__Korvinex_Capture::On_Font_Size)
    EVT_MENU(Main_Id::Menu_Native_Units, UI__Korvinex_Capture::On_Units_Menu)
    EVT_MENU(Main_Id::Menu_Percentage_Units, UI__Korvinex_Capture::On_Units_Menu)
    EVT_MENU(Main_Id::Menu_System_Log, UI__Korvinex_Capture::On_System_Log)
    EVT_MENU(Main_Id::Menu_Capture_Flats, UI__Korvinex_Capture::On_Calibration_Flats)
    EVT_MENU(Main_Id::Menu_Load_Flat, UI__Korvinex_Capture::On_Calibration_Flats)
    EVT_MENU(Main_Id::Menu_Capture_Dark, UI__Korvinex_Capture::On_Calibration_Darks)
    EVT_MENU(Main_Id::Menu_Load_Dark, UI__Korvinex_Capture::On_Calibration_Darks)
    EVT_MENU(Main_Id::Menu_Capture_Bias, UI__Korvinex_Capture::On_Calibration_Bias)
    EVT_MENU(Main_Id::Menu_Realtime_Flat, UI__Korvinex_Capture::On_Realtime_Calibration)
    EVT_MENU(Main_Id::Menu_Realtime_Dark, UI__Korvinex_Capture::On_Realtime_Calibration)
    EVT_MENU(Main_Id::Menu_Saturation_Red, UI__Korvinex_Capture::On_Saturation_Colour)
    EVT_MENU(Main_Id::Menu_Saturation_Green, UI__Korvinex_Capture::On_Saturation_Colour)
    EVT_MENU(Main_Id::Menu_Saturation_Blue, UI__Korvinex_Capture::On_Saturation_Colour)
    EVT_MENU(Main_Id::Menu_Saturation_Custom, UI__Korvinex_Capture::On_Saturation_Colour)
    EVT_MENU(Main_Id::Menu_Saturation_Sensitivity, UI__Korvinex_Capture::On_Saturation_Sensitivity)
    EVT_MENU(Main_Id::Menu_Reticle_Red, UI__Korvinex_Capture::On_Reticle_Colour)
    EVT_MENU(Main_Id::Menu_Reticle_Green, UI__Korvinex_Capture::On_Reticle_Colour)
    EVT_MENU(Main_Id::Menu_Reticle_Blue, UI__Korvinex_Capture::On_Reticle_Colour)
    EVT_MENU(Main_Id::Menu_Reticle_Custom_Colour, UI__Korvinex_Capture::On_Reticle_Colour)
    EVT_MENU(Main_Id::Menu_Show_Reticle, UI__Korvinex_Capture::On_Show_Reticle)
    EVT_MENU(Main_Id::Menu_Reticle_Concentric_Custom, UI__Korvinex_Capture::On_Reticle_Type)
    EVT_MENU(Main_Id::Menu_Reticle_Concentric, UI__Korvinex_Capture::On_Reticle_Type)
    EVT_MENU(Main_Id::Menu_Reticle_Edge_Centre, UI__Korvinex_Capture::On_Reticle_Type)
    EVT_MENU(Main_Id::Menu_Reticle_Perimeter, UI__Korvinex_Capture::On_Reticle_Type)
    EVT_MENU(Main_Id::Menu_Reticle_Thirds, UI__Korvinex_Capture::On_Reticle_Type)
    EVT_MENU(Main_Id::Menu_Reticle_Crosshair, UI__Korvinex_Capture::On_Reticle_Type)
    EVT_MENU(Main_Id::Menu_Reticle_Custom_Config, UI__Korvinex_Capture::On_Custom_Reticle)
    EVT_MENU(Main_Id::Menu_Show_Saturation, UI__Korvinex_Capture::On_Show_Saturation)
    EVT_MENU(Main_Id::Menu_Wheel_Connect, UI__Korvinex_Capture::On_Filter_Wheel_Connect)
    EVT_MENU(Main_Id::Menu_Wheel_Disconnect, UI__Korvinex_Capture::On_Filter_Wheel_Disconnect)
    EVT_MENU(Main_Id::Menu_Wheel_Config, UI__Korvinex_Capture::On_Filter_Wheel_Config)
    EVT_MENU(Main_Id::Menu_Wheel_Ratios, UI__Korvinex_Capture::On_Use_Filter_Ratios)
    EVT_MENU(Main_Id::Menu_Hardware_Acceleration, UI__Korvinex_Capture::On_Hardware_Acceleration)
    EVT_MENU(Main_Id::Menu_Donate, UI__Korvinex_Capture::On_Donate)
    EVT_MENU(Main_Id::Menu_Check_Version, UI__Korvinex_Capture::On_Check_Version)
    EVT_MENU(Main_Id::Menu_Frame_Lag, UI__Korvinex_Capture::On_Frame_Lag)
    EVT_MENU(Main_Id::Menu_Remember_Size, UI__Korvinex_Capture::On_Remember_Size)
    EVT_MENU(Main_Id::Menu_Connection_Monitor, UI__Korvinex_Capture::On_Toggle_Connection_Monitor)
    EVT_MENU(Main_Id::Menu_Debug_Mode, UI__Korvinex_Capture::On_Debug_Mode)
    EVT_MENU(Main_Id::Menu_Disconnect_Camera, UI__Korvinex_Capture::On_Disconnect_Camera)
    EVT_MENU(Main_Id::Menu_Reset_Notices, UI__Korvinex_Capture::On_Reset_Notices)
    EVT_MENU(Main_Id::Menu_Pan_Maximum, UI__Korvinex_Capture::On_Panning)
    EVT_MENU(Main_Id::Menu_Pan_Fast, UI__Korvinex_Capture::On_Panning)
    EVT_MENU(Main_Id::Menu_Pan_Intermediate, UI__Korvinex_Capture::On_Panning)
    EVT_MENU(Main_Id::Menu_Pan_Slow, UI__Korvinex_Capture::On_Panning)
    EVT_MENU(Main_Id::Menu_Pan_Scrollbar, UI__Korvinex_Capture::On_Panning)
    EVT_MENU(Main_Id::Menu_Pan_Mouse, UI__Korvinex_Capture::On_Panning)
    EVT_MENU(Main_Id::Menu_Fits_Metadata, UI__Korvinex_Capture::On_Metadata)
    EVT_MENU(Main_Id::Menu_Ser_Metadata, UI__Korvinex_Capture::On_Metadata)
    EVT_MENU(Main_Id::Menu_Avi_Frame_Rate, UI__Korvinex_Capture::On_Metadata)
    EVT_MENU(Main_Id::Menu_Dark_Mode_On, UI__Korvinex_Capture::On_Dark_Mode)
    EVT_MENU(Main_Id::Menu_Dark_Mode_Off, UI__Korvinex_Capture::On_Dark_Mode)

    // Slider scroll events: the two window-wide rows first.
    EVT_SCROLL_THUMBRELEASE(UI__Korvinex_Capture::On_Slider_Release)
    EVT_SCROLL(UI__Korvinex_Capture::On_Slider_Scroll)
    KVX_ALL_SCROLL(Main_Id::Slider_Transform_Coefficient, UI__Korvinex_Capture::On_Stretch_Slider)
    KVX_ALL_SCROLL(Main_Id::Slider_Stretch, UI__Korvinex_Capture::On_Stretch_Slider)
    KVX_ALL_SCROLL(Main_Id::Slider_Black_Point, UI__Korvinex_Capture::On_Stretch_Slider)
    KVX_ALL_SCROLL(Main_Id::Slider_Zoom, UI__Korvinex_Capture::On_Zoom_Slider)
    KVX_ALL_SCROLL(Main_Id::Slider_Exposure, UI__Korvinex_Capture::On_Exposure_Slider)

    // Timers.
    EVT_KVX_TIMER(Main_Id::Timer_Progress, UI__Korvinex_Capture::On_Progress_Step)
    EVT_KVX_TIMER(Main_Id::Timer_Monitor, UI__Korvinex_Capture::On_Connection_Monitor)
    EVT_KVX_TIMER(Main_Id::Timer_Cooler, UI__Korvinex_Capture::On_Cooler_Timer)
    EVT_KVX_TIMER(Main_Id::Timer_Exposure, UI__Korvinex_Capture::On_Timer_Tick)

    // Choices.
    EVT_CHOICE(Main_Id::Choice_Exposure_Scale, UI__Korvinex_Capture::On_Exposure_Scale)
    EVT_CHOICE(Main_Id::Choice_Resolution, UI__Korvinex_Capture::On_Resolution_Choice)
    EVT_CHOICE(Main_Id::Choice_Pixel_Format, UI__Korvinex_Capture::On_Pixel_Format_Choice)
    EVT_CHOICE(Main_Id::Choice_Frame_Integration, UI__Korvinex_Capture::On_Frame_Integration_Choice)
    EVT_CHOICE(Main_Id::Choice_Temperature_Sensor, UI__Korvinex_Capture::On_Temperature_Sensor)
    EVT_CHOICE(Main_Id::Choice_Bayer_Pattern, UI__Korvinex_Capture::On_Bayer_Pattern_Choice)
    EVT_CHOICE(Main_Id::Choice_Debayer_Algorithm, UI__Korvinex_Capture::On_Debayer_Algorithm_Choice)
    EVT_CHOICE(Main_Id::Choice_Debayer_Mode, UI__Korvinex_Capture::On_Debayer_Mode_Choice)
    EVT_CHOICE(Main_Id::Choice_Bit_Mapping, UI__Korvinex_Capture::On_Bit_Mapping_Choice)
    EVT_CHOICE(Main_Id::Choice_Preview_Transform, UI__Korvinex_Capture::On_Preview_Option)
    EVT_CHOICE(Main_Id::Choice_Binning, UI__Korvinex_Capture::On_Binning_Choice)
    EVT_CHOICE(Main_Id::Choice_Shutter_Mode, UI__Korvinex_Capture::On_Shutter_Mode)
    EVT_CHOICE(Main_Id::Choice_Iso, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_F_Stop, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_Dslr_WB, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_Colour_Mode, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_Capture_Target, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_Power_Saving, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_Adc_Bits, UI__Korvinex_Capture::On_Adc_Bits_Choice)
    EVT_CHOICE(Main_Id::Choice_Dslr_Processing, UI__Korvinex_Capture::On_Dslr_Processing_Choice)
    EVT_CHOICE(Main_Id::Choice_Dslr_Output, UI__Korvinex_Capture::On_Dslr_Choice)
    EVT_CHOICE(Main_Id::Choice_Display_Scale, UI__Korvinex_Capture::On_Display_Scale)
    EVT_CHOICE(Main_Id::Choice_Exposure_Mode, UI__Korvinex_Capture::On_Exposure_Mode_Choice)
    EVT_CHOICE(Main_Id::Choice_Cooler_Update, UI__Korvinex_Capture::On_Cooler_Update_Interval)
    EVT_CHOICE(Main_Id::Choice_Exposure_Delay, UI__Korvinex_Capture::On_Exposure_Delay)
    EVT_CHOICE(Main_Id::Choice_Brightness_16, UI__Korvinex_Capture::On_Brightness_16)
    EVT_CHOICE(Main_Id::Choice_Profile, UI__Korvinex_Capture::On_Profile_Choice)
    EVT_CHOICE(Main_Id::Choice_Cooling_Fan, UI__Korvinex_Capture::On_Thermal_Choice)
    EVT_CHOICE(Main_Id::Choice_Dew_Heater, UI__Korvinex_Capture::On_Thermal_Choice)
    EVT_CHOICE(Main_Id::Choice_Cooler_State, UI__Korvinex_Capture::On_Thermal_Choice)

    // Check boxes (the histogram panel's notice arrives as one).
    EVT_CHECKBOX(Main_Id::Check_Greyscale, UI__Korvinex_Capture::On_Greyscale_Check)
    EVT_CHECKBOX(Main_Id::Check_Software_Controls, UI__Korvinex_Capture::On_Software_Controls_Check)
    EVT_CHECKBOX(Main_Id::Check_Software_Save, UI__Korvinex_Capture::On_Software_Save_Check)
    EVT_CHECKBOX(Main_Id::Check_Auto_Bayer, UI__Korvinex_Capture::On_Auto_Bayer_Check)
    EVT_CHECKBOX(Main_Id::Note_Histogram_Toggled, UI__Korvinex_Capture::On_Histogram_Toggled)
    EVT_CHECKBOX(Main_Id::Check_Fast_Preview, UI__Korvinex_Capture::On_Camera_Check)
    EVT_CHECKBOX(Main_Id::Check_Shutter_State, UI__Korvinex_Capture::On_Camera_Check)
    EVT_CHECKBOX(Main_Id::Check_Display_Performance, UI__Korvinex_Capture::On_Display_Performance_Check)
    EVT_CHECKBOX(Main_Id::Check_Software_WB_Save, UI__Korvinex_Capture::On_Software_WB_Option)
    EVT_CHECKBOX(Main_Id::Check_Software_WB_Brightness, UI__Korvinex_Capture::On_Software_WB_Option)
    EVT_CHECKBOX(Main_Id::Check_Preview_Stretch, UI__Korvinex_Capture::On_Preview_Option)
    EVT_CHECKBOX(Main_Id::Check_Flip_Horizontal, UI__Korvinex_Capture::On_Flip_Check)
    EVT_CHECKBOX(Main_Id::Check_Flip_Vertical, UI__Korvinex_Capture::On_Flip_Check)
    EVT_CHECKBOX(Main_Id::Check_Equalisation, UI__Korvinex_Capture::On_Preview_Option)
    EVT_CHECKBOX(Main_Id::Check_Stretch_Fine, UI__Korvinex_Capture::On_Preview_Option)
    EVT_CHECKBOX(Main_Id::Check_Black_Point_Fine, UI__Korvinex_Capture::On_Preview_Option)
    EVT_CHECKBOX(Main_Id::Check_Negative_Preview, UI__Korvinex_Capture::On_Preview_Option)

    // Enter in a value field.
    EVT_TEXT_ENTER(Main_Id::Field_Software_Gamma, UI__Korvinex_Capture::On_Software_Text_Enter)
    EVT_TEXT_ENTER(Main_Id::Field_Software_Contrast, UI__Korvinex_Capture::On_Software_Text_Enter)
    EVT_TEXT_ENTER(Main_Id::Field_Software_Brightness, UI__Korvinex_Capture::On_Software_Text_Enter)
    EVT_TEXT_ENTER(Main_Id::Field_Zoom, UI__Korvinex_Capture::On_Zoom_Text_Enter)
    EVT_TEXT_ENTER(Main_Id::Field_Exposure, UI__Korvinex_Capture::On_Exposure_Text_Enter)
    EVT_TEXT_ENTER(Main_Id::Field_Cooler_Power, UI__Korvinex_Capture::On_Cooler_Power)
    EVT_TEXT_ENTER(wxID_ANY, UI__Korvinex_Capture::On_Text_Enter)

    // Notifications from workers and dialogs.
    KVX_NOTE(Main_Id::Note_Run_Option_Changed, UI__Korvinex_Capture::On_Run_Option_Changed)
    KVX_NOTE(Main_Id::Note_Capture_Thread_Ended, UI__Korvinex_Capture::On_Capture_Thread_Ended)
    KVX_NOTE(Main_Id::Note_Capture_File_Finished, UI__Korvinex_Capture::On_Capture_File_Finished)
    KVX_NOTE(Main_Id::Note_Warning, UI__Korvinex_Capture::On_Warning)
    KVX_NOTE(Main_Id::Note_Critical_Error, UI__Korvinex_Capture::On_Critical_Error)
    KVX_NOTE(Main_Id::Note_Startup_Error, UI__Korvinex_Capture::On_Startup_Error)
    KVX_NOTE(Main_Id::Note_Unsupported_Format, UI__Korvinex_Capture::On_Unsupported_Format)
    KVX_NOTE(Main_Id::Note_Capture_Card_Question, UI__Korvinex_Capture::On_Capture_Card_Question)
    KVX_NOTE(Main_Id::Note_Frame, UI__Korvinex_Capture::On_Frame)
    KVX_NOTE(Main_Id::Note_Shutter_State, UI__Korvinex_Capture::On_Shutter_State)
    KVX_NOTE(Main_Id::Note_Fast_Preview_State, UI__Korvinex_Capture::On_Fast_Preview_State)
    KVX_NOTE(Main_Id::Note_Dropped_Frames, UI__Korvinex_Capture::On_Dropped_Frames)
    KVX_NOTE(Main_Id::Note_Enable_Exposure_Slider, UI__Korvinex_Capture::On_Enable_Exposure_Slider)
    KVX_NOTE(Main_Id::Note_Bayer_Detected, UI__Korvinex_Capture::On_Bayer_Detected)
    KVX_NOTE(Main_Id::Note_Roi_Sync, UI__Korvinex_Capture::On_Roi_Sync)
    KVX_NOTE(Main_Id::Note_Capture_Dialog_Closed, UI__Korvinex_Capture::On_Capture_Dialog_Closed)
    KVX_NOTE(Main_Id::Note_Filter_Moved, UI__Korvinex_Capture::On_Filter_Moved)
    KVX_NOTE(Main_Id::Note_Capture_Progress, UI__Korvinex_Capture::On_Capture_Progress)
    KVX_NOTE(Main_Id::Note_Focus_Request, UI__Korvinex_Capture::On_Focus_Request)
    KVX_NOTE(Main_Id::Note_Exposure_Started, UI__Korvinex_Capture::On_Exposure_Started)
    KVX_NOTE(Main_Id::Note_Exposure_Stopped, UI__Korvinex_Capture::On_Exposure_Stopped)
    KVX_NOTE(Main_Id::Note_Exposure_Restarted, UI__Korvinex_Capture::On_Exposure_Restarted)
    KVX_NOTE(Main_Id::Note_Time_Remaining, UI__Korvinex_Capture::On_Time_Remaining)
    KVX_NOTE(Main_Id::Note_Connection_Lost, UI__Korvinex_Capture::On_Connection_Lost)
    KVX_NOTE(Main_Id::Note_V4L2_Reinitialise, UI__Korvinex_Capture::On_V4L2_Reinitialise)
    KVX_NOTE(Main_Id::Note_Pause_Monitor, UI__Korvinex_Capture::On_Pause_Connection_Monitor)
    KVX_NOTE(Main_Id::Note_Preview_Error, UI__Korvinex_Capture::On_Preview_Error)
    KVX_NOTE(Main_Id::Note_Read_Back_WB, UI__Korvinex_Capture::On_Control_Read_Back)
    KVX_NOTE(Main_Id::Note_Read_Back_Exposure, UI__Korvinex_Capture::On_Control_Read_Back)
    KVX_NOTE(Main_Id::Note_Read_Back_Gain, UI__Korvinex_Capture::On_Control_Read_Back)
    KVX_NOTE(Main_Id::Note_Snapshot_Done, UI__Korvinex_Capture::On_Snapshot_Done)
    KVX_NOTE(Main_Id::Note_Snapshot_Write_Error, UI__Korvinex_Capture::On_Snapshot_Write_Error)
    KVX_NOTE(Main_Id::Note_Exposure_Error, UI__Korvinex_Capture::On_Exposure_Error)
    KVX_NOTE(Main_Id::Note_Dslr_Frame_Size, UI__Korvinex_Capture::On_Dslr_Frame_Size)
    KVX_NOTE(Main_Id::Note_Exposure_Finished, UI__Korvinex_Capture::On_Exposure_Finished)
    KVX_NOTE(Main_Id::Note_Dslr_Downloading, UI__Korvinex_Capture::On_Dslr_Downloading)
    KVX_NOTE(Main_Id::Note_Dialog_Photo_Request, UI__Korvinex_Capture::On_Dialog_Photo_Request)
    KVX_NOTE(Main_Id::Note_Exposure_Mode_Buttons, UI__Korvinex_Capture::On_Exposure_Mode_Buttons)
    KVX_NOTE(Main_Id::Note_Cancel_Request, UI__Korvinex_Capture::On_Cancel_Request)
    KVX_NOTE(Main_Id::Note_Dslr_Error, UI__Korvinex_Capture::On_Dslr_Error)
    KVX_NOTE(Main_Id::Note_Error_Text, UI__Korvinex_Capture::On_Error_Text)
    KVX_NOTE(Main_Id::Note_Battery_Warning, UI__Korvinex_Capture::On_Battery_Warning)
    KVX_NOTE(Main_Id::Note_Bulb_Time, UI__Korvinex_Capture::On_Bulb_Time)
    KVX_NOTE(Main_Id::Note_Delay_Countdown_Text, UI__Korvinex_Capture::On_Delay_Countdown_Text)
    KVX_NOTE(Main_Id::Note_Delay_State, UI__Korvinex_Capture::On_Delay_State)
    KVX_NOTE(Main_Id::Note_Usb_Long_Mode, UI__Korvinex_Capture::On_Usb_Long_Mode)
    KVX_NOTE(Main_Id::Note_Roi_Request, UI__Korvinex_Capture::Set_ROI)
    KVX_NOTE(Main_Id::Note_INDI_Format_Changed, UI__Korvinex_Capture::On_INDI_Format_Changed)
    KVX_NOTE(Main_Id::Note_Battery_Level, UI__Korvinex_Capture::On_Battery_Level)

    // Splitter sashes.
    EVT_SPLITTER_SASH_POS_CHANGED(Main_Id::Splitter_Right, UI__Korvinex_Capture::On_Sash_Moved)
    EVT_SPLITTER_SASH_POS_CHANGED(Main_Id::Splitter_Left, UI__Korvinex_Capture::On_Sash_Moved)
    EVT_SPLITTER_SASH_POS_CHANGED(Main_Id::Splitter_Bottom, UI__Korvinex_Capture::On_Sash_Moved)
wxEND_EVENT_TABLE()
// clang-format on

// ---------------------------------------------------------------------------
// Scroll routing: the window-wide rows decide which slider events reach the
// sliders' own rows.

void UI__Korvinex_Capture::On_Slider_Release(wxScrollEvent& event) {
    // First stop for the end of a drag on any slider. Returning without Skip() ends the event
    // here; Skip() sends it to the next matching row, which is On_Slider_Scroll, because
    // EVT_SCROLL covers releases too. Only when that method skips as well does the slider's own
    // row run. The order of the two window-wide rows in the table therefore matters: with
    // EVT_SCROLL first, the sliders it consumes would never get here.
    switch (event.GetId()) {
        // Exposure is split by event type. The tracking events of a drag are skipped by
        // On_Slider_Scroll and end in On_Exposure_Slider, while the release is handled here with
        // true and goes no further.
        case Main_Id::Slider_Exposure:
            // The release applies the exposure; the slider's own row never sees it.
            Apply_Exposure(true);
            return;
        // These sliders have nothing special to do at a release, so it is treated like any other
        // movement. A zoom release goes from here to On_Slider_Scroll, is skipped again and ends
        // in On_Zoom_Slider. A gamma release stops one step earlier, at Software_Slider_Row,
        // because On_Slider_Scroll consumes the four software sliders.
        case Main_Id::Slider_Zoom:
        case Main_Id::Slider_Software_Gamma:
        case Main_Id::Slider_Software_Brightness:
        case Main_Id::Slider_Software_Contrast:
        case Main_Id::Slider_Software_Gain:
        case Main_Id::Slider_Transform_Coefficient:
        case Main_Id::Slider_Stretch:
        case Main_Id::Slider_Black_Point:
            // Without this call the release would end here, and the handlers further down would
            // see the tracking events of a drag but not its release.
            event.Skip();
            return;
        // The target goes to the camera control only when the drag ends; positions passed on the
        // way go to On_Cooler_Target_Scroll instead. The value is read from the slider itself and
        // not from the event, hence the null test. The release is consumed even when there is no
        // slider to read.
        case Main_Id::Slider_Cooler_Target:
            if (cooler_target_slider != nullptr)
                Set_Control_Direct(25, cooler_target_slider->GetValue());
            return;
        // The release passes true, where tracking events pass false from On_Slider_Scroll. Since
        // the event is not skipped, that method does not handle the same release a second time.
        case Main_Id::Slider_Display_Performance:
            Update_Display_Performance(true);
            return;
        // Store_And_Apply decides by its result: true ends the release here, false passes it on. A
        // release passed on meets the default case of On_Slider_Scroll next, so Store_And_Apply is
        // asked about the same id twice for one release. It has to stay harmless to call for an id
        // it does not take.
        default:
            // Sliders that are not value sliders go on to their own rows.
            if (!Store_And_Apply(event.GetId())) event.Skip();
            return;
    }
}

// Second stop for slider events. It gets every scroll type except the releases that
// On_Slider_Release kept for itself. A case that returns without Skip() is the end of the event; a
// case that skips hands it to the slider's own KVX_ALL_SCROLL rows further down the table. A
// slider given such rows needs a skipping case here, or must be one for which Store_And_Apply
// returns false, otherwise its rows are never reached.
void UI__Korvinex_Capture::On_Slider_Scroll(wxScrollEvent& event) {
    const int id = event.GetId();
    switch (id) {
        // These five are exactly the sliders that have KVX_ALL_SCROLL rows of their own. Skipping
        // is all they need here: the three stretch sliders go on to On_Stretch_Slider, the other
        // two to On_Zoom_Slider and On_Exposure_Slider. Storing a value here as well would handle
        // each movement twice.
        case Main_Id::Slider_Exposure:
        case Main_Id::Slider_Zoom:
        case Main_Id::Slider_Transform_Coefficient:
        case Main_Id::Slider_Stretch:
        case Main_Id::Slider_Black_Point:
            event.Skip();
            return;
        // The software sliders have no rows of their own, so this is where all their movements
        // end, including the releases skipped by On_Slider_Release. One drag with three tracking
        // events and a release calls Software_Slider_Row four times.
        case Main_Id::Slider_Software_Gamma:
        case Main_Id::Slider_Software_Brightness:
        case Main_Id::Slider_Software_Contrast:
        case Main_Id::Slider_Software_Gain:
            Software_Slider_Row(id);
            return;
        // Outside long exposure mode gain follows the slider while it is dragged: each tracking
        // event is stored and applied here, and the release once more through the default case of
        // On_Slider_Release.
        case Main_Id::Slider_Gain:
            // In long exposure mode gain changes only at the release.
            if (long_exposure_mode) {
                // The gain slider has no row of its own, so a skipped event finds no further
                // handler in this table and nothing is stored. If a drag gives tracking events at
                // 100, 120 and 140 and is released at 140, the three are passed over here, and
                // only the release calls Store_And_Apply, from On_Slider_Release.
                event.Skip();
                return;
            }
            // Unlike in the default case the result is not looked at: outside long exposure mode a
            // gain event ends here whatever Store_And_Apply returns.
            Store_And_Apply(id);
            return;
        // Handles movement only. The release never gets this far, because On_Slider_Release sends
        // the target itself and does not skip, so code that must run at the end of a drag belongs
        // there.
        case Main_Id::Slider_Cooler_Target:
            On_Cooler_Target_Scroll();
            return;
        // The argument tells a passing position from a final one. A tracking event gives false and
        // leaves the level unapplied; a wxEVT_SCROLL_CHANGED event gives true. Steps by line or
        // page are also passed as false, so a key press is applied by the changed event that
        // follows it and not by the step itself.
        case Main_Id::Slider_Display_Performance:
            // Dragging only names the level; a change made with the keys
            // ends with a changed event and applies it, as a release does.
            Update_Display_Performance(event.GetEventType() == wxEVT_SCROLL_CHANGED);
            return;
        // The id alone decides here, not the event type, so a value slider is stored and applied
        // at every step of a drag as well as at its end. A slider that should wait for the release
        // needs a case of its own above, as gain has.
        default:
            // Sliders that are not value sliders go on to their own rows.
            if (!Store_And_Apply(event.GetId())) event.Skip();
            return;
    }
}

// ---------------------------------------------------------------------------
// Menus and keys

void UI__Korvinex_Capture::On_Menu_Open(wxMenuEvent&) {
    // The connection monitor's timer stands still while a menu is open, and On_Menu_Close starts
    // it again. The two must stay a pair: a pause without the matching resume would leave the
    // timer stopped. The null test covers menu events that arrive while there is no timer.
    if (monitor_timer != nullptr) monitor_timer->Pause();
}

// Undoes the pause made by On_Menu_Open and then writes the camera line into status field 0 again,
// since a wxWidgets frame can show the help text of menu items in its status bar while a menu is
// open. Neither menu handler skips its event, so base class handlers do not get it and the text
// has to be put back here.
void UI__Korvinex_Capture::On_Menu_Close(wxMenuEvent&) {
    // The timer test stands apart from the camera test below, so the timer resumes whether or not
    // a camera is connected, and the status text is rewritten whether or not there is a timer.
    if (monitor_timer != nullptr) monitor_timer->Resume();
    // Both conditions are needed before the name is read: the flag says that a camera is
    // connected, and the pointer must be valid for the call. If either fails, the text falls back
    // to the unconnected one. The name is taken as UTF-8; bytes that are not valid UTF-8 convert
    // to an empty string, which leaves only the label.
    if (camera_connected.load() && Camera_Processor != nullptr)
        SetStatusText("CAMERA: " + wxString::FromUTF8(Camera_Processor->Get_Camera_Name()), 0);
    else
        SetStatusText("CAMERA: Not Connected", 0);
}

// Turns Shift with a cursor key into a step of the region of interest. It works in two stages:
// Shift events only update the stored state, then any other key pressed while Shift is held is
// tested for its window and its control before Nudge_Roi is called. The state outlives the call
// because Shift and the cursor key arrive as separate events.
void UI__Korvinex_Capture::On_Key(wxKeyEvent& event) {
    // Every key goes on to the control it was typed into.
    event.Skip();
    // One note for the whole program, like the keyboard's own Shift state.
    static bool shift_held = false;
    // The handler tells presses from releases by the event type, so it has to receive both.
    // Without key-up events shift_held would stay true after the first Shift, and plain cursor
    // keys would move the region.
    const bool down = event.GetEventType() == wxEVT_KEY_DOWN;
    const int code = event.GetKeyCode();
    // Shift is noted before the window tests further down, so the state is the same whichever
    // window or control had the focus when the key went down or up. Moving this block below those
    // tests would lose a Shift released in a dialog or a text field.
    if (code == WXK_SHIFT) {
        // A held key repeats its key-down event. Repeats of Shift find the state already true and
        // change nothing, and a single key-up clears it however many repeats came before.
        if (!down)
            shift_held = false;
        else if (!shift_held)
            shift_held = true;
        // Shift alone never moves the region; its events end here in both directions.
        return;
    }
    // Releases of other keys are dropped here, so one press of a cursor key gives one step and not
    // two. A cursor key held down gives a further step with each repeated key-down event.
    if (!down || !shift_held) return;
    // Only keys typed into this window move the region of interest, and not
    // those typed into a text field: Shift and the cursor keys select text,
    // in the program's dialogs and in the value fields alike.
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    // The cast gives null when the event comes from something that is not a window, and that test
    // must come first because the next one uses the pointer. A dialog is a top-level window
    // itself, so a key typed in it yields the dialog and not this window, even if this window is
    // the dialog's parent.
    if (window == nullptr || wxGetTopLevelParent(window) != this) return;
    // wxTextEntry is not derived from wxWindow; controls such as wxTextCtrl inherit from both. The
    // cast therefore goes sideways from one base to the other, which only dynamic_cast can do, and
    // it gives null for a button or a slider. It covers combo boxes with a text part too, not just
    // plain text fields.
    if (dynamic_cast<wxTextEntry*>(window) != nullptr) return;
    // The first argument is the horizontal step and the second the vertical one, with up as
    // negative. Left gives (-Roi_Nudge_Step, 0) and Down gives (0, Roi_Nudge_Step). Each key event
    // moves along one axis, so a diagonal move is made of two calls. The event was skipped at the
    // top, so the focused control still receives the cursor key after the region has moved.
    switch (code) {
        case WXK_LEFT: Nudge_Roi(-Roi_Nudge_Step, 0); break;
        case WXK_RIGHT: Nudge_Roi(Roi_Nudge_Step, 0); break;
        case WXK_UP: Nudge_Roi(0, -Roi_Nudge_Step); break;
        case WXK_DOWN: Nudge_Roi(0, Roi_Nudge_Step); break;
        // Other keys pressed with Shift do nothing here. That includes the arrows of the number
        // pad when they arrive under their own codes, such as WXK_NUMPAD_LEFT.
        default: break;
    }
}
