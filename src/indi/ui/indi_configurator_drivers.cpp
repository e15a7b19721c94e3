// The INDI configurator's driver list: per host, the drivers the user picked
// from the catalogue, with their custom names, started and stopped through
// the server's control FIFO.
#include <chrono>
#include <iostream>
#include <thread>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "indi/ui/driver_catalogue_dialog.h"
#include "indi/ui/driver_list.h"
#include "indi/ui/fifo_lines.h"
#include "indi/ui/indi_configurator_dialog.h"
#include "profiles/kvx_database.h"

namespace {

// The text is copied into a std::string because the buffer from ToUTF8 is a temporary. Device
// names pass through here on their way to the map and the database, and through FromUTF8 on the
// way back to the controls, so both sides have to stay UTF-8 for lookups to match.
std::string To_Utf8(const wxString& text) {
    return std::string(text.ToUTF8());
}

const char* const No_Database = "The driver list is not available: the settings database could not be opened";

}  // namespace

// Fills device even when no executable is found. An empty result means that nothing is selected or
// that the name is not in driver_by_device, which Populate_Drivers fills; callers must test for it
// before searching processes, since an empty text is contained in any other.
std::string UI_Indi_Configurator::Selected_Executable(std::string& device) const {
    device = To_Utf8(driver_choice->GetStringSelection());
    const auto found = driver_by_device.find(device);
    return found != driver_by_device.end() ? found->second : std::string();
}

// Has no handler of its own: a lost connection surfaces as Host_Not_Connected in the caller.
bool UI_Indi_Configurator::Driver_Runs(const std::string& executable) {
    return !Current_Host().Find_Processes_Containing(executable).empty();
}

void UI_Indi_Configurator::Populate_Drivers() {
    if (database == nullptr) {
        // Without a database there is nothing to list, but the user is told so only once the
        // server has been checked.
        if (control.server_checked) Log(No_Database, Log_Level_Database);
        return;
    }
    try {
        std::vector<std::string> devices;
        std::vector<std::string> drivers;
        std::vector<std::string> custom_names;
        // Read before the server check below, so a failing database is logged even while the list
        // stays hidden.
        database->Get_INDI_Drivers(host_text, devices, drivers, custom_names);
        // Nothing is shown until the server has been found running.
        if (!control.server_checked) return;
        if (devices.empty()) {
            Log("No drivers configured, click 'Add Driver' to setup INDI", Log_Level_INDI);
            driver_choice->Clear();
            custom_name_text->ChangeValue(wxEmptyString);
            custom_name_text->Disable();
            return;
        }
        driver_choice->Enable();
        custom_name_text->Enable();
        driver_by_device.clear();
        driver_choice->Clear();
        Log("Populating configured drivers", Log_Level_INDI);
        // The three vectors are parallel: entry i of each describes the same driver.
        for (size_t i = 0; i < devices.size(); ++i) {
            driver_choice->Append(wxString::FromUTF8(devices[i]));
            driver_by_device[devices[i]] = drivers[i];
        }
        // With nothing remembered the first driver is taken; otherwise the name must match
        // exactly, including case. For devices A and B with B remembered, the selection is 1 and
        // the field below gets custom_names[1]. This use of the position as an index holds only
        // while the choice keeps the order of the appends.
        const int selection = selected_device.empty() ? 0 : driver_choice->FindString(selected_device, true);
        if (selection == wxNOT_FOUND) {
            Set_State(9);
            return;
        }
        driver_choice->SetSelection(selection);
        // ChangeValue sends no text event, unlike the SetValue in Select_Driver, so refilling the
        // field does not count as an edit.
        custom_name_text->ChangeValue(wxString::FromUTF8(custom_names[static_cast<size_t>(selection)]));
        Show_Driver_State();
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
}

void UI_Indi_Configurator::Select_Driver() {
    try {
        // Remembered so that the next Populate_Drivers returns to this driver.
        selected_device = driver_choice->GetStringSelection();
        if (database == nullptr) throw std::runtime_error(No_Database);
        std::string custom_name;
        database->Get_INDI_Custom_Name(host_text, To_Utf8(selected_device), custom_name);
        // A change with its text event: "Apply" stays on until the next state change.
        custom_name_text->SetValue(wxString::FromUTF8(custom_name));
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
    // Reached after a database error too, because the process lookup needs only the map and the
    // host.
    Show_Driver_State();
}

// Decides by the processes found on the host, not by what was last sent to the server. The state
// is set only after the search has succeeded, so a failed search leaves the previous state
// showing. A device without an executable is reported as not running.
void UI_Indi_Configurator::Show_Driver_State() {
    if (driver_choice->GetSelection() == wxNOT_FOUND) {
        start_driver_button->Disable();
        return;
    }
    std::string device;
    const std::string executable = Selected_Executable(device);
    try {
        std::vector<long> pids;
        // Matched as plain text, never as a pattern: the name comes from a catalogue file.
        if (!executable.empty())
            for (const Host_Process& process : Current_Host().Find_Processes_Containing(executable))
                pids.push_back(process.pid);
        if (!pids.empty()) {
            Set_State(6);
            Log("Driver " + device + " running ( pid " + Join_Pids(pids) + " ) on " + host_text, Log_Level_INDI);
        } else {
            Set_State(7);
            Log("Driver " + device + " not running", Log_Level_INDI);
        }
    } catch (const Host_Not_Connected&) {
        Log("Not Connected", Log_Level_SSH);
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
}

void UI_Indi_Configurator::Start_Stop_Driver(bool start) {
    std::string device;
    const std::string executable = Selected_Executable(device);
    if (executable.empty()) {
        Log(start ? "Unable to start driver" : "Unable to stop driver", Log_Level_INDI);
        return;
    }
    // The name as typed, applied or not.
    const std::string custom_name = To_Utf8(custom_name_text->GetValue());
    try {
        if (start) {
            std::cerr << "command is: " << Driver_Start_Line(control.current_root, executable, custom_name);
            control.Start_Driver(executable, custom_name);
        } else {
            control.Stop_Driver(executable, custom_name);
        }
        // The server starts or ends the driver a moment after it reads the line.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Driver_Settle_Ms);
        // Polls until the driver is in the wanted state: a start waits while none runs, a stop
        // while one still does. If that already holds, the loop ends at once. With 50 ms pauses
        // and a 2000 ms limit there are at most about 40 rounds, during which this thread is
        // blocked. Running out of time is no error here; Show_Driver_State then reports what it
        // finds.
        while (Driver_Runs(executable) != start && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } catch (const Host_Not_Connected&) {
        Log("Not Connected", Log_Level_SSH);
        // Leaves here because Show_Driver_State would query the same unconnected host again.
        return;
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
    Show_Driver_State();
}

void UI_Indi_Configurator::Remove_Driver() {
    try {
        if (database == nullptr) throw std::runtime_error(No_Database);
        database->Delete_INDI_Driver(host_text, To_Utf8(driver_choice->GetStringSelection()));
        // Forgotten before the refill, which would otherwise look for the deleted name and end in
        // state 9 instead of selecting the first driver.
        selected_device.clear();
        Populate_Drivers();
        Log("Driver has been removed", Log_Level_INDI);
        // With the last driver gone, Populate_Drivers returns before it sets a driver state, so
        // the state goes back to that of the running server.
        if (driver_choice->IsEmpty()) Set_State(Server_State_Running);
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
}

void UI_Indi_Configurator::Fetch_Catalogue() {
    // A thread stays joinable after its work is done, until Add_Driver joins it, so a second
    // request is ignored until the first result has been taken over.
    if (fetch_worker.joinable()) return;
    progress = new wxProgressDialog("Downloading", "Downloading XML files, please wait...", 50, this,
                                    wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    progress->Show();
    pulse_timer->Start(50);
    try {
        // The root is one argument of the shell; only the pattern is expanded.
        std::string listing;
        Current_Host().Run({"sh", "-c", "ls -- \"$1\"/share/indi/*.xml", "sh", control.current_root}, listing,
                           false);
        const bool remote = mode == 1;
        if (remote && copy_folder == nullptr)
            copy_folder = std::make_unique<Private_Temp_Folder>(To_Utf8(wxFileName::GetTempDir()));
        // Mode, host and folder are handed over as copies, so the worker does not read those
        // members while it runs.
        fetch_worker = std::thread(&UI_Indi_Configurator::Fetch_Driver_Files, this, listing, remote, host_text,
                                   remote ? copy_folder->Path() : std::string());
    } catch (const Host_Not_Connected&) {
        // No worker was started, so no Id_Files_Ready will come to close the progress window.
        End_Progress();
        Log("Not Connected", Log_Level_SSH);
    } catch (const std::exception& e) {
        End_Progress();
        Log(e.what(), Log_Level_Error);
    }
}

// Runs on the worker thread, so it touches no control: errors are gathered as lines, which
// Add_Driver logs later. A failed copy does not stop the loop; the remaining files are still
// tried.
void UI_Indi_Configurator::Fetch_Driver_Files(std::string listing, bool remote, std::string host,
                                              std::string folder) {
    std::vector<wxString> files;
    std::vector<std::string> lines;
    for (const std::string& path : Catalogue_Paths(listing)) {
        if (!remote) {
            files.push_back(wxString::FromUTF8(path));
            continue;
        }
        try {
            const std::string local = Local_Catalogue_Path(folder, host, path);
            // Listed whether or not the copy works: the catalogue then says what is missing.
            files.push_back(wxString::FromUTF8(local));
            remote_host->Copy_File(path, local);
        } catch (const Host_Not_Connected&) {
            lines.push_back("Not Connected");
        } catch (const std::exception& e) {
            lines.push_back(e.what());
        }
    }
    {
        // The results are stored before the event is queued, so the handler finds them complete.
        std::lock_guard<std::mutex> hold(fetch_lock);
        fetched_files = std::move(files);
        fetch_log = std::move(lines);
    }
    // wxQueueEvent may be called from a worker thread and takes ownership of the event.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_TEXT, Id_Files_Ready));
}

void UI_Indi_Configurator::End_Progress() {
    // Stopped first, so that no later tick meets a deleted window.
    pulse_timer->Stop();
    // Deleted at once, so that the windows it held back answer again now.
    delete progress;
    progress = nullptr;
}

void UI_Indi_Configurator::Add_Driver(wxCommandEvent&) {
    // Queueing the event is the worker's last step, so this wait is short. The join also makes the
    // next Fetch_Catalogue possible.
    if (fetch_worker.joinable()) fetch_worker.join();
    End_Progress();
    {
        std::lock_guard<std::mutex> hold(fetch_lock);
        xml_files = fetched_files;
        for (const std::string& line : fetch_log) Log(line, Log_Level_SSH);
        fetch_log.clear();
    }
    try {
        wxString label;
        wxString driver;
        int result = 1;
        try {
            // The dialog gets pointers to label and driver, so both must outlive its modal run.
            auto* catalogue = new UI_Indi_AddDriver(&label, &driver, xml_files);
            result = catalogue->ShowModal();
        } catch (const std::exception& e) {
            Log(e.what(), Log_Level_Error);
            return;
        }
        if (result != 0) return;
        try {
            if (database == nullptr) throw std::runtime_error(No_Database);
            // The name becomes part of a program path: nothing that leaves <root>/bin.
            Check_Driver_Name(To_Utf8(driver));
            std::vector<std::string> devices;
            std::vector<std::string> drivers;
            std::vector<std::string> custom_names;
            // Read afresh, so the new name is chosen against what is stored now. Names have to
            // differ within a host, because the map, removal and custom names all go by device
            // name.
            database->Get_INDI_Drivers(host_text, devices, drivers, custom_names);
            const std::string device = Numbered_Device_Name(devices, To_Utf8(label));
            database->Add_INDI_Driver(host_text, device, To_Utf8(driver), device);
            // Makes the refill below select the driver just added.
            selected_device = wxString::FromUTF8(device);
        } catch (const std::exception& e) {
            Log(e.what(), Log_Level_Error);
            wxMessageBox(wxString::FromUTF8(e.what()), "INDI Configurator", wxOK | wxICON_ERROR, this);
            return;
        }
        Populate_Drivers();
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
}

void UI_Indi_Configurator::Apply_Custom_Name() {
    try {
        const std::string custom_name = To_Utf8(custom_name_text->GetValue());
        // Checked before anything is stored: a refused name throws, the database keeps the old
        // one, and "Apply" stays enabled for another try.
        Check_Custom_Name(custom_name);
        if (database == nullptr) throw std::runtime_error(No_Database);
        database->Set_INDI_Custom_Name(host_text, To_Utf8(driver_choice->GetStringSelection()), custom_name);
        Log("Custom driver name changed", Log_Level_INDI);
        apply_button->Disable();
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), "INDI Configurator", wxOK | wxICON_INFORMATION, this);
        Log(e.what(), Log_Level_Error);
    }
}
