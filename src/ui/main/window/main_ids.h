/*
 * Fixes the numbers by which wxWidgets matches an event to its handler; these are compile-time
 * constants and nothing here runs. The code that creates a control or posts a note and the code
 * that handles it meet only through the shared constant. Two sources with the same number and
 * event type would reach the same handler, so a new id must differ from those here. Control ids
 * stay below 32768, which native Windows controls need, while the notes start at 1000000, which
 * works because they travel only inside events.
 */
#pragma once
// The window ids of the main window: its menu items, controls, timers,
// splitters and log panel, the notifications that workers and dialogs post
// to it, and the controls of the observatory panels. Labels, separator lines,
// the progress bar and the list boxes take the toolkit's any-id.

namespace Main_Id {

// ---- Menu items.
constexpr int Menu_Exit = 10000;
constexpr int Menu_System_Log = 10001;  // no item carries it
constexpr int Menu_Output_Format = 10002;
constexpr int Menu_Run_Duration = 10003;
constexpr int Menu_Monitor_Timeouts = 10004;
constexpr int Menu_Snapshot_Settings = 10005;
constexpr int Menu_Reset_Notices = 10006;
constexpr int Menu_Hardware_Acceleration = 10007;
// 10008 is skipped, so a place in the list does not give the id: this is the ninth item, offset 8
// when counted from 0, but its id is 10000 + 9.
constexpr int Menu_Remember_Size = 10009;
constexpr int Menu_Connection_Monitor = 10010;
constexpr int Menu_Debug_Mode = 10011;
constexpr int Menu_Version_Check = 10012;
constexpr int Menu_Font_Small = 10013;
constexpr int Menu_Font_Medium = 10014;
constexpr int Menu_Font_Large = 10015;
constexpr int Menu_Font_Largest = 10016;
constexpr int Menu_Native_Units = 10017;
constexpr int Menu_Percentage_Units = 10018;
constexpr int Menu_Disconnect_Camera = 10019;
constexpr int Menu_About = 10020;
constexpr int Menu_System_Information = 10021;
constexpr int Menu_Donate = 10022;
constexpr int Menu_Check_Version = 10023;
constexpr int Menu_Capture_Flats = 10024;
constexpr int Menu_Load_Flat = 10025;
constexpr int Menu_Capture_Dark = 10026;
constexpr int Menu_Capture_Bias = 10027;
constexpr int Menu_Load_Dark = 10028;
constexpr int Menu_Realtime_Flat = 10029;
constexpr int Menu_Realtime_Dark = 10030;
// The id stands for the menu item, not for the colour. Write_Settings_For_Exit saves the
// saturation colour as three channel values taken from capture_state, so renumbering these items
// leaves the saved colours alone.
constexpr int Menu_Saturation_Red = 10031;
constexpr int Menu_Saturation_Green = 10032;
constexpr int Menu_Saturation_Blue = 10033;
constexpr int Menu_Saturation_Custom = 10034;
constexpr int Menu_Saturation_Sensitivity = 10035;
constexpr int Menu_Reticle_Red = 10036;
constexpr int Menu_Reticle_Green = 10037;
constexpr int Menu_Reticle_Blue = 10038;
constexpr int Menu_Reticle_Custom_Colour = 10039;
constexpr int Menu_Reticle_Concentric = 10040;
constexpr int Menu_Reticle_Concentric_Custom = 10041;
constexpr int Menu_Reticle_Custom_Config = 10042;
constexpr int Menu_Reticle_Edge_Centre = 10043;
constexpr int Menu_Reticle_Perimeter = 10044;
constexpr int Menu_Reticle_Crosshair = 10045;
constexpr int Menu_Reticle_Thirds = 10046;
constexpr int Menu_Show_Saturation = 10047;
constexpr int Menu_Show_Reticle = 10048;
constexpr int Menu_Wheel_Connect = 10049;
constexpr int Menu_Wheel_Disconnect = 10050;
constexpr int Menu_Wheel_Config = 10051;
constexpr int Menu_Wheel_Ratios = 10052;
// The menu ids form two runs, 10000 to 10052 and 11002 to 11015, and both have holes, such as
// 11007 between Menu_Pan_Slow and Menu_Pan_Scrollbar. Code that walks a run must expect numbers
// without an item.
constexpr int Menu_Frame_Lag = 11002;
constexpr int Menu_Pan_Maximum = 11003;
constexpr int Menu_Pan_Fast = 11004;
constexpr int Menu_Pan_Intermediate = 11005;
constexpr int Menu_Pan_Slow = 11006;
constexpr int Menu_Pan_Scrollbar = 11008;
constexpr int Menu_Pan_Mouse = 11009;
constexpr int Menu_Fits_Metadata = 11010;
constexpr int Menu_Ser_Metadata = 11011;
constexpr int Menu_Avi_Frame_Rate = 11012;
constexpr int Menu_Motion_Detection = 11013;
constexpr int Menu_Dark_Mode_On = 11014;   // no item carries it
constexpr int Menu_Dark_Mode_Off = 11015;  // no item carries it

// ---- Minimise buttons of the control sections (there is no 12006).
constexpr int Section_Camera = 12000;
constexpr int Section_Exposure = 12001;
constexpr int Section_Preview = 12002;
constexpr int Section_Histogram = 12003;
constexpr int Section_Intensity = 12004;
constexpr int Section_Colour = 12005;
// Because of the hole before it, id minus 12000 is no dense index: this seventh section gives 7,
// where counting from 0 gives 6. An array of sections needs an index of its own.
constexpr int Section_Misc = 12007;
constexpr int Section_Profiles = 12008;
constexpr int Section_Thermal = 12009;

// ---- Buttons.
constexpr int Button_Capture = 12010;
constexpr int Button_Take_Snapshot = 12011;
constexpr int Button_Snapshot_Config = 12012;
constexpr int Button_Reset_Dropped = 12013;
constexpr int Button_Auto_WB = 12014;
constexpr int Button_Auto_Exposure = 12015;
constexpr int Button_Expose_Now = 12016;
constexpr int Button_One_Touch_Exposure = 12017;
constexpr int Button_Auto_Gain = 12018;
constexpr int Button_One_Touch_Gain = 12019;
constexpr int Button_One_Touch_WB = 12020;
constexpr int Button_Custom_Resolution = 12021;
constexpr int Button_Misc_Version = 12022;
constexpr int Button_Misc_Donate = 12023;
constexpr int Button_Misc_Contact = 12024;
constexpr int Button_Fire_Shutter = 12025;
constexpr int Button_Cancel_Exposure = 12026;
constexpr int Button_Usb_Speed_Auto = 12027;
constexpr int Button_Usb_Bandwidth_Auto = 12028;
// In camera mode 4, Request_Close answers a user's close with a warning while shutter_loop_on is
// set, and the window stays. A close that cannot be refused passes over that check.
constexpr int Button_Shutter_Loop = 12029;
constexpr int Button_Live_View = 12030;
constexpr int Button_Dslr_Resync = 12031;  // no control carries it
constexpr int Button_Profile_New = 12034;
constexpr int Button_Profile_Manage = 12035;
constexpr int Button_Profile_Save = 12036;
constexpr int Button_Profile_Load = 12037;
constexpr int Button_Software_WB = 12038;
// The three column ids lie inside the button block, so a handler bound to the whole range 12010 to
// 12042 would receive their events as well.
constexpr int Column_Left = 12039;
constexpr int Column_Right = 12040;
constexpr int Column_Bottom = 12041;
// Only 12043 is left between this id and the first choice at 12044; a second new button has to
// take its number from elsewhere.
constexpr int Button_Connect_Camera = 12042;

// ---- Choices.
constexpr int Choice_Resolution = 12044;
constexpr int Choice_Pixel_Format = 12045;
constexpr int Choice_Frame_Integration = 12046;
constexpr int Choice_Binning = 12047;
constexpr int Choice_Preview_Transform = 12048;
constexpr int Choice_Bayer_Pattern = 12049;
constexpr int Choice_Debayer_Algorithm = 12050;
constexpr int Choice_Debayer_Mode = 12051;
constexpr int Choice_Bit_Mapping = 12052;
constexpr int Choice_Exposure_Scale = 12055;
constexpr int Choice_Exposure_Delay = 12056;
constexpr int Choice_Exposure_Mode = 12057;
constexpr int Choice_Temperature_Sensor = 12058;
constexpr int Choice_Shutter_Mode = 12059;
constexpr int Choice_Display_Scale = 12060;
constexpr int Choice_Iso = 12061;
constexpr int Choice_F_Stop = 12062;
constexpr int Choice_Dslr_WB = 12063;
constexpr int Choice_Colour_Mode = 12064;
constexpr int Choice_Capture_Target = 12065;
constexpr int Choice_Power_Saving = 12066;
constexpr int Choice_Adc_Bits = 12067;
constexpr int Choice_Dslr_Processing = 12068;
constexpr int Choice_Dslr_Output = 12069;
// Clear_System_Variables sets the kept selection for the update choice to 0, but those for fan,
// dew heater and cooler state to Control_Not_Set. Code that reads them after a reset must tell
// "not set" from a first entry.
constexpr int Choice_Cooler_Update = 12070;
constexpr int Choice_Cooling_Fan = 12071;
constexpr int Choice_Dew_Heater = 12072;
constexpr int Choice_Cooler_State = 12073;
constexpr int Choice_Brightness_16 = 12074;
constexpr int Choice_Profile = 12075;

// ---- Check boxes.
constexpr int Check_Greyscale = 14000;
constexpr int Check_Software_Controls = 14002;
constexpr int Check_Software_Save = 14003;
constexpr int Check_Auto_Bayer = 14004;
constexpr int Check_Fast_Preview = 14005;
constexpr int Check_Shutter_State = 14006;
constexpr int Check_Display_Performance = 14007;
constexpr int Check_Software_WB_Save = 14008;
constexpr int Check_Software_WB_Brightness = 14009;
constexpr int Check_Preview_Stretch = 14010;
// Reset_Status_Bar clears both flip boxes with SetValue, which raises no check-box event, so no
// handler for these ids runs then. The state behind a box must be reset separately; Master_Reset
// calls capture_state.Reset() earlier, through Clear_System_Variables.
constexpr int Check_Flip_Horizontal = 14011;
constexpr int Check_Flip_Vertical = 14012;
constexpr int Check_Equalisation = 14013;
constexpr int Check_Stretch_Fine = 14014;
constexpr int Check_Black_Point_Fine = 14015;
constexpr int Check_Negative_Preview = 14016;

// ---- Sliders.
constexpr int Slider_Exposure = 15000;
constexpr int Slider_Gain = 15001;
constexpr int Slider_Zoom = 15015;
constexpr int Slider_Software_Gamma = 15020;
constexpr int Slider_Software_Brightness = 15021;
constexpr int Slider_Software_Contrast = 15022;
constexpr int Slider_Software_Gain = 15023;
constexpr int Slider_Transform_Coefficient = 15024;
constexpr int Slider_Display_Performance = 15026;
constexpr int Slider_Cooler_Target = 15027;
constexpr int Slider_Stretch = 15028;
constexpr int Slider_Black_Point = 15029;

// ---- Value fields with an id of their own.
constexpr int Field_Exposure = 16001;
// Text the program itself puts into a value field belongs in Show_In_Field: a plain SetValue
// raises a text event just as typing does, and a handler could take it for user input.
constexpr int Field_Bulb = 16002;
constexpr int Field_Zoom = 16006;
constexpr int Field_Cooler_Power = 16017;
// The order differs from that of the sliders, so no fixed offset leads from slider to field:
// Slider_Software_Gamma is 15020, but 15020 + 1000 is the gain field, and gamma is 16021.
constexpr int Field_Software_Gain = 16020;
constexpr int Field_Software_Gamma = 16021;
constexpr int Field_Software_Contrast = 16022;
constexpr int Field_Software_Brightness = 16023;

// ---- Timers of the main window.
constexpr int Timer_Exposure = 17001;
// Stop_Timers halts the window's four timers on a master reset but keeps the objects for the next
// camera. Shutdown_Main deletes them and nulls the pointers, hence the null checks before they are
// used.
constexpr int Timer_Progress = 17002;
constexpr int Timer_Cooler = 17003;
constexpr int Timer_Monitor = 17004;

// ---- Splitters and the log panel.
constexpr int Splitter_Right = 17006;   // [17007 | right column]
// The splitters nest from the outside in: 17006 splits off the right column, 17007 the left one,
// and 17008 divides what remains. Three splitters thus give four panes, and resizing an outer one
// also changes the room of those inside it.
constexpr int Splitter_Left = 17007;    // [left column | 17008]
constexpr int Splitter_Bottom = 17008;  // [preview area / log panel]
constexpr int Log_Type_Choice = 17009;
constexpr int Log_Active_Check = 17010;
constexpr int Log_Clear_Button = 17011;

// ---- Notifications to the main window (text-type command events).
constexpr int Note_Critical_Error = 1000000;
// The receiver must outlive the sender. The shutdown joins the capture thread, which posts to the
// window, before Finish_Shutdown destroys it; a new worker that sends notes needs the same order.
constexpr int Note_Startup_Error = 1000001;
constexpr int Note_Warning = 1000002;
constexpr int Note_Unsupported_Format = 1000003;
constexpr int Note_Capture_Card_Question = 1000004;
constexpr int Note_Snapshot_Write_Error = 1000006;
// Take_Solver_Image sends this when it refuses, either because no camera or engine is there or
// because a capture is running. It returns before any save setting is changed, so nothing has to
// be restored.
constexpr int Note_Solver_Message = 1000007;  // sent to the plate-solving dialog
constexpr int Note_Frame = 1000012;
constexpr int Note_Delay_Countdown_Text = 1000013;
constexpr int Note_Dslr_Frame_Size = 1000014;
constexpr int Note_Exposure_Mode_Buttons = 1000015;
constexpr int Note_Cancel_Request = 1000016;
constexpr int Note_Bulb_Time = 1000017;
constexpr int Note_Dslr_Error = 1000018;
constexpr int Note_Error_Text = 1000019;
constexpr int Note_Battery_Warning = 1000020;
constexpr int Note_Dialog_Photo_Request = 1000021;
constexpr int Note_Shutter_State = 1000030;
constexpr int Note_Fast_Preview_State = 1000032;
constexpr int Note_Dropped_Frames = 1000034;
constexpr int Note_Enable_Exposure_Slider = 1000035;
constexpr int Note_Bayer_Detected = 1000036;
constexpr int Note_Roi_Sync = 1000039;
constexpr int Note_Capture_Dialog_Closed = 1000040;
constexpr int Note_Capture_Thread_Ended = 1000041;
constexpr int Note_Roi_Request = 1000043;
constexpr int Note_Filter_Moved = 1000046;
constexpr int Note_Capture_Progress = 1000047;
constexpr int Note_Exposure_Started = 1000048;
constexpr int Note_Exposure_Stopped = 1000049;
constexpr int Note_Exposure_Restarted = 1000050;
constexpr int Note_Exposure_Finished = 1000051;
constexpr int Note_Dslr_Downloading = 1000052;
constexpr int Note_Battery_Level = 1000053;
constexpr int Note_Time_Remaining = 1000055;
constexpr int Note_Connection_Lost = 1000056;
constexpr int Note_Run_Option_Changed = 1000057;
constexpr int Note_V4L2_Reinitialise = 1000058;
constexpr int Note_Pause_Monitor = 1000059;
constexpr int Note_Preview_Error = 1000060;
constexpr int Note_Read_Back_WB = 1000062;
constexpr int Note_Read_Back_Gain = 1000063;
constexpr int Note_Read_Back_Exposure = 1000064;
constexpr int Note_Snapshot_Done = 1000068;
constexpr int Note_Focus_Request = 1000070;
// A handler bound for the text-type event would not see this one; it has to be bound for the
// check-box event type.
constexpr int Note_Histogram_Toggled = 1000073;  // arrives as a check-box event
constexpr int Note_Exposure_Error = 1000074;
constexpr int Note_Delay_State = 1000075;
constexpr int Note_Usb_Long_Mode = 1000076;
constexpr int Note_INDI_Format_Changed = 1000078;
// On_Capture_File_Finished ends a waiting shutdown only when Capture_Finish::Running() is 0. With
// two files open, the first finish finds 1 and the window stays; the second finds 0 and closes it.
// The count must therefore drop before the note is handled.
constexpr int Note_Capture_File_Finished = 1000080;  // a capture's file finished behind the camera

// ---- Observatory panels.
constexpr int Obs_General_Minimise = 30000;
// From here each device takes three ids in the order minimise, connect page, device page: mount
// 30001 to 30003, camera from 30004, focuser from 30007, wheel from 30010.
constexpr int Obs_Mount_Minimise = 30001;
constexpr int Obs_Mount_Connect_Page = 30002;
constexpr int Obs_Mount_Device_Page = 30003;
constexpr int Obs_Camera_Minimise = 30004;
constexpr int Obs_Camera_Connect_Page = 30005;
constexpr int Obs_Camera_Device_Page = 30006;
constexpr int Obs_Focuser_Minimise = 30007;
constexpr int Obs_Focuser_Connect_Page = 30008;
constexpr int Obs_Focuser_Device_Page = 30009;
constexpr int Obs_Wheel_Minimise = 30010;
constexpr int Obs_Wheel_Connect_Page = 30011;
constexpr int Obs_Wheel_Device_Page = 30012;
constexpr int Obs_INDI_Control_Panel = 30013;
constexpr int Obs_INDI_Configurator = 30014;
// This number falls between Obs_Mount_Precise_Goto and Obs_Mount_Time, so a range over the mount's
// ids would include it.
constexpr int Obs_Site_Location = 30044;
constexpr int Obs_Equipment = 30066;
constexpr int Obs_Transit_Timer = 30097;
// The mount panel.
constexpr int Obs_Mount_Goto = 30036;
constexpr int Obs_Mount_Objects = 30037;
// Id minus 30038 gives 0 north, 1 south, 2 east, 3 west: opposite pairs, not a turn around the
// compass.
constexpr int Obs_Mount_North = 30038;  // south, east, west follow
constexpr int Obs_Mount_South = 30039;
constexpr int Obs_Mount_East = 30040;
constexpr int Obs_Mount_West = 30041;
constexpr int Obs_Mount_Stop = 30042;
constexpr int Obs_Mount_Precise_Goto = 30043;
constexpr int Obs_Mount_Time = 30045;
constexpr int Obs_Mount_Track_On = 30046;
constexpr int Obs_Mount_Track_Off = 30047;
constexpr int Obs_Mount_Park = 30048;
constexpr int Obs_Mount_Unpark = 30049;
constexpr int Obs_Mount_Sync = 30050;
constexpr int Obs_Mount_Update = 30051;
constexpr int Obs_Mount_Flip = 30065;
constexpr int Obs_Goto_Field = 30076;
constexpr int Obs_Mount_Track_Mode = 30081;
constexpr int Obs_Mount_Slew_Rate = 30082;
constexpr int Obs_Mount_Park_Option = 30083;
constexpr int Obs_Mount_Update_Every = 30090;
// The focuser panel.
constexpr int Obs_Focuser_Stop = 30052;
constexpr int Obs_Focuser_Park = 30053;
constexpr int Obs_Focuser_Set_Limits = 30054;
constexpr int Obs_Focuser_Goto_Preset = 30055;
// Stands among the preset buttons: a range from 30055 to 30059 meant for presets would also catch
// the deletion of a limit.
constexpr int Obs_Focuser_Delete_Limit = 30056;
constexpr int Obs_Focuser_Add_Preset = 30057;
constexpr int Obs_Focuser_Delete_Preset = 30058;
constexpr int Obs_Focuser_Update_Preset = 30059;
constexpr int Obs_Focuser_Backlash_Steps = 30075;
constexpr int Obs_Focuser_Preset_Choice = 30085;
constexpr int Obs_Focuser_Limit_Choice = 30086;
constexpr int Obs_Focuser_Set_Focus = 30091;
constexpr int Obs_Focuser_Backlash = 30093;
// The filter wheel panel.
constexpr int Obs_Wheel_Rename_All = 30060;
// The ids from 30081 to 30086 run across panels: three belong to the mount, this one to the wheel,
// the last two to the focuser.
constexpr int Obs_Wheel_Filter = 30084;
// The INDI camera's number controls (Enter applies one).
constexpr int Obs_Camera_Number_Control = 30094;

}  // namespace Main_Id
