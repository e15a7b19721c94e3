#include "app/startup.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <iostream>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/app_message.h"
#include "app/fatal_signals.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/texts.h"

extern char** environ;

bool Sdl_Available = false;
const char Launcher_Value[] = KVX_LAUNCHER_VALUE;

// Keeps the modal dialogs open at the moment, innermost last, so that a close
// request can end them as their Cancel would: the code that opened them
// still runs beneath them and must finish before the window closes.
//
// Once the program closes unattended, a message box is not shown at all: it
// answers at once with what leaves things as they are (Cancel where it has
// one, else No, else OK), so a handler that asks one question after another
// runs through to its end.
class Modal_Dialog_Counter : public wxModalDialogHook {
public:
    struct Open_Dialog {
        wxDialog* dialog = nullptr;
        // Counts every dialog that opened: a dialog that opens where another
        // has just closed (the same local object's place) is another one.
        unsigned long serial = 0;
    };
    int Open() const { return static_cast<int>(open_.size()); }
    Open_Dialog Innermost() const { return open_.empty() ? Open_Dialog{} : open_.back(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (Unattended_Close()) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                const long style = box->GetMessageDialogStyle();
                Log_Line("[INIT] Not shown while closing: \"" + std::string(box->GetCaption().utf8_str()) + "\"",
                         37);
                if (style & wxCANCEL) return wxID_CANCEL;
                return (style & wxYES_NO) ? wxID_NO : wxID_OK;
            }
        }
        open_.push_back({dialog, ++serial_});
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        const auto found = std::find_if(open_.rbegin(), open_.rend(),
                                        [dialog](const Open_Dialog& open) { return open.dialog == dialog; });
        if (found != open_.rend()) open_.erase(std::next(found).base());
    }

private:
    std::vector<Open_Dialog> open_;
    unsigned long serial_ = 0;
};

namespace {

constexpr int Close_Request_Poll_Ms = 200;
// A dialog that a close request asked to cancel and that is still open after
// this is closed by force, and after this again its modal run is ended.
constexpr auto Dialog_Cancel_Grace = std::chrono::seconds(2);

// Ends a modal dialog as its Cancel would. The toolkit's native boxes (the
// message boxes) get the answer that leaves things as they are: Cancel where
// they have one, else No, else OK. The other dialogs get a close request,
// which runs their own Cancel; force and finally the end of the modal run
// follow for a dialog that does not close.
void Cancel_Dialog(wxDialog* dialog, int attempt) {
    GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    if (!dialog->IsModal() && widget != nullptr && GTK_IS_DIALOG(widget)) {
        int response = GTK_RESPONSE_CANCEL;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            const long style = box->GetMessageDialogStyle();
            if (!(style & wxCANCEL)) response = (style & wxYES_NO) ? GTK_RESPONSE_NO : GTK_RESPONSE_OK;
        }
        gtk_dialog_response(GTK_DIALOG(widget), response);
        return;
    }
    if (attempt == 0) {
        dialog->Close(false);
    } else if (attempt == 1) {
        dialog->Close(true);
    } else if (dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
    }
}

std::string Folder_Of(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string::size_type slash = folder.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

bool Closed_To_Others(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The arguments the program was started with after its name, for a restart.
std::vector<std::string>& Start_Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void Keep_Start_Arguments(int argc, char** argv) {
    Start_Arguments().clear();
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr) Start_Arguments().emplace_back(argv[i]);
}

void Parse_Debug_Switch(int argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr) return;
    if (std::strcmp(argv[1], "-D1") == 0) {
        Log_Verbose = true;
        Log_Colour = true;
    } else if (std::strcmp(argv[1], "-D2") == 0) {
        Log_Verbose = true;
        Log_Colour = false;
    }
}

void Init_Sdl_Video() {
    // The program handles its own signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL Initialisation Error: %s\n", SDL_GetError());
        Sdl_Available = false;
    } else {
        Sdl_Available = true;
    }
}

int Korvinex_Main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], Crash_Report_Argument) == 0) {
        return Show_Crash_Report(argv[2], argv[3]);
    }
    Parse_Debug_Switch(argc, argv);
    Keep_Start_Arguments(argc, argv);
    // The preview and histogram draw from their own threads on the toolkit's
    // X connection: Xlib must be made thread-safe before anything opens it.
    XInitThreads();
    Init_Sdl_Video();
    // The transfer library's global set-up, while no other thread runs.
    const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // The toolkit's accessibility layer, while an assistive technology
    // listens (the desktop's accessibility bridge does), asks a book for the
    // tab of each page it has just taken out and fails an assertion for each
    // whenever a window with a book closes. The toolkit's wrapper knows these
    // reports and drops them, and only them, once it may filter the toolkit's
    // diagnostics (nothing else here sets the log writer).
    wxApp::GTKAllowDiagnosticsControl();
    const int result = wxEntry(argc, argv);
    if (curl_ready) curl_global_cleanup();
    if (Sdl_Available) SDL_Quit();
    Close_Log_File();
    std::fputs("--------->>>> Application ended\n", stderr);
    return result;
}

bool Leading_Int(const std::string& line, int& value) {
    const char* start = line.c_str();
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    value = static_cast<int>(number);
    return true;
}

bool Debug_State_From(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        int value = 0;
        if (Leading_Int(line, value)) return value != 0;
    }
    return false;
}

bool Gphoto_Folder_Usable(const std::string& folder) {
    return Closed_To_Others(folder) && Closed_To_Others(Folder_Of(folder));
}

bool Start_Program_Again() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        Log_Line("[INIT] Unable to restart, the program's path is unknown: " + Errno_Text(), 31);
        return false;
    }
    path[length] = '\0';
    // Started again as the user started it: a debug switch stays on.
    std::vector<char*> argv{path};
    for (std::string& argument : Start_Arguments()) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        Log_Line(std::string("[INIT] Unable to restart ") + path + ": " + std::strerror(error), 31);
        return false;
    }
    Log_Line_Value(std::string("[INIT] Restarted ") + path + " as process ", static_cast<int>(pid),
                   37);
    return true;
}

Korvinex_Startup::Korvinex_Startup() = default;

Korvinex_Startup::~Korvinex_Startup() {
    // Still registered when the start was refused and OnExit never ran.
    if (modal_dialogs_) modal_dialogs_->Unregister();
    if (Restart_Requested) Start_Program_Again();
}

bool Korvinex_Startup::OnInit() {
    if (!Check_Launcher()) return false;
    Read_Debug_State();
    Install_Signal_Handlers();
    modal_dialogs_ = std::make_unique<Modal_Dialog_Counter>();
    modal_dialogs_->Register();
    close_request_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, &Korvinex_Startup::On_Close_Request_Timer, this,
         close_request_timer_.GetId());
    close_request_timer_.Start(Close_Request_Poll_Ms);
    Print_System_Banner();
    Set_Gphoto_Environment();
    return Create_Main_Window();
}

int Korvinex_Startup::OnExit() {
    close_request_timer_.Stop();
    if (modal_dialogs_) {
        modal_dialogs_->Unregister();
        modal_dialogs_.reset();
    }
    Instance_Checker.reset();
    Log_Line("[INIT] Exiting Application", 37);
    return 0;
}

bool Korvinex_Startup::Check_Launcher() {
    const char* launcher = std::getenv("KVX_LAUNCHER");
    if (launcher != nullptr && std::strcmp(launcher, Launcher_Value) == 0) return true;
    Show_Message_Box(
        nullptr, "Message",
        "Starting the application directly from this binary is not supported.\n\nYou must start "
        "the application by using the Korvinex-Vuvadur binary.",
        wxOK | wxCENTRE);
    return false;
}

void Korvinex_Startup::Read_Debug_State() {
    const std::string path = Home_Folder() + "/.Korvinex/debug_state";
    std::string text;
    std::string reason;
    if (!Read_Regular_File(path, text, reason)) {
        // No file is the usual case; anything else in its place is worth a line.
        if (errno != ENOENT)
            Log_Line("[INIT] Unable to read the debug state from " + path + ": " + reason +
                         (errno != 0 ? " (" + Errno_Text() + ")" : std::string()),
                     31);
        Log_To_File = false;
        return;
    }
    std::istringstream file(text);
    Log_To_File = Debug_State_From(file);
}

void Korvinex_Startup::Print_System_Banner() {
    const std::string banner = System_Info_Banner(Sys_Info);
    std::fwrite(banner.data(), 1, banner.size(), stderr);
}

void Korvinex_Startup::Set_Gphoto_Environment() {
    const std::string folder = Executable_Folder() + "/../gphoto/";
    const std::string camlibs = folder + "2.5.29";
    const std::string iolibs = folder + "0.12.0";
    if (!Gphoto_Folder_Usable(camlibs) || !Gphoto_Folder_Usable(iolibs)) {
        // Pointing libgphoto2 at folders that are missing, or that others
        // could put drivers into, would switch its own drivers off or load
        // foreign code: it keeps its built-in folders.
        Log_Line("[INIT] DSLR driver folders missing or open to other users in " + folder +
                     ", libgphoto2 uses its own",
                 37);
        std::fputs("Camlibs are: libgphoto2 defaults\n", stderr);
        return;
    }
    if (::setenv("CAMLIBS", camlibs.c_str(), 1) != 0) Report_Env_Failure(camlibs, "CAMLIBS");
    if (::setenv("IOLIBS", iolibs.c_str(), 1) != 0) Report_Env_Failure(iolibs, "IOLIBS");
    const char* cam = std::getenv("CAMLIBS");
    const char* io = std::getenv("IOLIBS");
    const std::string cam_value = cam != nullptr ? cam : "";
    const std::string io_value = io != nullptr ? io : "";
    Log_Line("[INIT] DSLR Camlibs = " + cam_value + " ISLibs = " + io_value, 37);
    std::fprintf(stderr, "Camlibs are: %s | %s\n", cam_value.c_str(), io_value.c_str());
}

void Korvinex_Startup::Report_Env_Failure(const std::string& value, const std::string& name) {
    Show_Message_Box(nullptr, "Message",
                     "Unable to define " + name + ". DSLR cameras will not function until this "
                     "problem is solved.",
                     wxOK | wxCENTRE);
    Log_Line("[INIT] " + name + " failed to set: " + value, 37);
}

int Korvinex_Startup::Read_Font_Size_Addition() {
    try {
        const wxString path = Config_File_Path("korvinex_settings", true);
        boost::property_tree::ptree tree;
        Read_Settings_Tree(std::string(path.mb_str()), tree);
        const int value = tree.get<int>("General.font_size");
        Log_Line_Value("[INIT] Got font size addition: ", value, 37);
        return value;
    } catch (const std::exception& e) {
        Log_Line(std::string("[INT] Unable to discover user font size: ") + e.what(), 31);
    }
    return 0;
}

bool Korvinex_Startup::Create_Main_Window() {
    Log_Line("\n\n[INIT] Initialising wxWidgets", 37);
    Font_Size_Addition = Read_Font_Size_Addition();
    Restart_Requested = false;

    Instance_Checker = std::make_unique<wxSingleInstanceChecker>();
    const wxString lock_name = GetAppName() + "-" + wxGetUserId();
    if (Instance_Checker->Create(lock_name) && Instance_Checker->IsAnotherRunning()) {
        const int answer = wxMessageBox(
            "Another program instance is already running.\n\nIf you are unable to see an instance "
            "running then you might have to kill the korvinex_capture process. \n\nYou can "
            "force-start the application by clicking YES but this might cause your camera to show "
            "error messages if it is already in use.",
            "Waring", wxYES_NO | wxICON_QUESTION, nullptr);
        Log_Line("[INIT] Multiple versions running", 37);
        Instance_Checker.reset();
        if (answer != wxYES) return false;
    }

    delete wxLog::SetActiveTarget(new wxLogStream(&std::cout));

    wxString title = wxString(Product_Title) + " (" + Sys_Info.Get_Version() + ")";
    if (Log_To_File || Log_Verbose) title += " (debug)";
    title += wxString(" for ") + Platform_Text;

    try {
        Main_Window_Handle window = Construct_Main_Window(title);
        Main_Window = window.frame;
        main_window_keys_ = std::move(window.on_key);
        window.frame->Show();
        SetTopWindow(window.frame);
        main_window_shown_ = true;
        return true;
    } catch (const std::exception& e) {
        Report_Unhandled_Exception(e.what());
    } catch (...) {
        Report_Unhandled_Exception("No further information");
    }
    return false;
}

void Korvinex_Startup::Report_Unhandled_Exception(const std::string& text) {
    std::fprintf(stderr, "\033[1;%dmUnhandled Exception: %s\033[0m\n", 33, text.c_str());
    wxMessageBox(wxString("Critical Error.\n\nAn unhandled exception has occurred. The exact error "
                          "message is detailed below, please contact the developer and provide "
                          "this information.\n\n") +
                     wxString::FromUTF8(text.c_str()) + "\n\nThe application will now terminate.",
                 "Critical Error", wxOK | wxICON_ERROR, nullptr);
}

int Korvinex_Startup::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (Main_Window && main_window_keys_ && (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP)) {
        main_window_keys_(static_cast<wxKeyEvent&>(event));
    }
    return -1;
}

void Korvinex_Startup::On_Close_Request_Timer(wxTimerEvent&) {
    if (pending_close_signal_ == 0) {
        pending_close_signal_ = Take_Close_Request();
        if (pending_close_signal_ == 0) return;
        Log_Line("[INIT] Application terminated: " + Fatal_Signal_Text(pending_close_signal_, 0),
                 37);
        // Nobody answers from here on: no box may hold up the close.
        Begin_Unattended_Close();
    }
    if (Main_Window && !Main_Window->IsBeingDeleted()) {
        // A dialog still open has its caller waiting beneath it: it is
        // cancelled, and the window closes once nothing modal is left.
        const Modal_Dialog_Counter::Open_Dialog open =
            modal_dialogs_ ? modal_dialogs_->Innermost() : Modal_Dialog_Counter::Open_Dialog{};
        if (wxDialog* dialog = open.dialog) {
            const auto now = std::chrono::steady_clock::now();
            if (open.serial != cancelling_serial_) {
                cancelling_serial_ = open.serial;
                cancel_attempt_ = 0;
                const auto* box = dynamic_cast<wxMessageDialog*>(dialog);
                const wxString name = box != nullptr ? box->GetCaption() : dialog->GetTitle();
                Log_Line("[INIT] Cancelling the open dialog \"" + std::string(name.utf8_str()) + "\"", 37);
            } else if (cancel_attempt_ >= 2 || now - cancel_started_ < Dialog_Cancel_Grace) {
                return;
            } else {
                ++cancel_attempt_;
            }
            cancel_started_ = now;
            Cancel_Dialog(dialog, cancel_attempt_);
            return;
        }
        cancelling_serial_ = 0;
        pending_close_signal_ = 0;
        Main_Window->Close(true);
        return;
    }
    if (!main_window_shown_) {
        // Still starting: nothing is open or unsaved yet.
        Log_Line("[INIT] Closed during start-up", 37);
        Instance_Checker.reset();
        Close_Log_File();
        std::fputs("--------->>>> Application ended\n", stderr);
        std::_Exit(0);
    }
    // The main window is already closing.
    pending_close_signal_ = 0;
}
