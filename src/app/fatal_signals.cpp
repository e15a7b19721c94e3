/*
 * Turns six signals into either a request to close or a crash report, with three atomics linking
 * the handler to ordinary code. Set_Crash_Log_File must have stored a descriptor before a crash
 * can reach the log file, and Take_Close_Request has to be polled for a close request to have an
 * effect. On a crash, the handler passes the signal number and code as decimal arguments to a new
 * process, where Show_Crash_Report parses them. Both processes use Signal_Text, so the log line
 * and the message name the signal alike.
 */
#include "app/fatal_signals.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"

// Handed to execve, so that the report process gets the same environment, including the display
// settings GTK needs.
extern char** environ;

namespace {

// The signals the program handles itself.
constexpr int Handled_Signals[] = {SIGFPE, SIGSEGV, SIGINT, SIGILL, SIGTERM, SIGABRT};

// An atomic built on a lock could hang if the signal interrupted the thread holding that lock.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free int");

// The SIGINT or SIGTERM not yet taken by the user-interface thread.
std::atomic<int> Close_Request{0};
// The first crash signal; a second crash waits for the first to end the process.
std::atomic<int> Crash_Signal{0};
// The debug log file opened for appending, or -1.
std::atomic<int> Crash_Log_Fd{-1};

// Ordered by si_code, which starts at 1 for SIGILL: code 2 (ILL_ILLOPN) picks entry 1, "illegal
// operand". The order and the count of eight must match the range test in Signal_Text.
const char* const Ill_Texts[] = {
    "SIGILL: illegal opcode",  "SIGILL: illegal operand",   "SIGILL: illegal addressing mode",
    "SIGILL: illegal trap",    "SIGILL: privileged opcode", "SIGILL: privileged register",
    "SIGILL: Illegal Instruction", "SIGILL: internal stack error"};

// Indexed in the same way: code 1 (FPE_INTDIV) picks entry 0, the integer divide by zero.
const char* const Fpe_Texts[] = {"SIGFPE: integer divide by zero",
                                 "SIGFPE: integer overflow",
                                 "SIGFPE: floating-point divide by zero",
                                 "SIGFPE: floating-point overflow",
                                 "SIGFPE: floating-point underflow",
                                 "SIGFPE: floating-point inexact result",
                                 "SIGFPE: floating-point invalid operation",
                                 "SIGFPE: subscript out of range"};

// Fixed texts only, so the handler can use it.
const char* Signal_Text(int signal_number, int code) {
    // Codes outside 1 to 8 do not index the tables. A SIGFPE sent by kill carries code 0 (SI_USER)
    // and so gets the unknown floating point text.
    switch (signal_number) {
    case SIGINT:
        return "SIGINT: Interrupt from keyboard";
    case SIGILL:
        return code >= 1 && code <= 8 ? Ill_Texts[code - 1] : "SIGILL: Illegal Instruction";
    case SIGABRT:
        return "SIGABRT: Abort signal";
    case SIGFPE:
        return code >= 1 && code <= 8 ? Fpe_Texts[code - 1]
                                      : "SIGFPE: Unknown floating point error";
    case SIGSEGV:
        return "SIGSEGV: Segmentation Fault";
    case SIGTERM:
        return "SIGTERM: Termination signal";
    default:
        return "Unknown signal";
    }
}

// Bounded text building without the library's formatting (safe in the handler).
class Line_Buffer {
public:
    // Text beyond the 512 bytes is dropped silently, and the buffer holds no terminating zero.
    void Add(const char* text) {
        while (*text != '\0' && length_ < sizeof(bytes_)) bytes_[length_++] = *text++;
    }
    void Add_Number(long value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating as unsigned also works for the smallest long, whose positive value does not fit
        // in a long. For -6, rest becomes 6.
        unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value)
                                      : static_cast<unsigned long>(value);
        do {
            // Digits come out lowest first, so 139 is stored as 9, 3, 1 and the last loop reads it
            // backwards.
            digits[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 && n < 23);
        if (negative) Add("-");
        while (n > 0 && length_ < sizeof(bytes_)) bytes_[length_++] = digits[--n];
    }
    void Write_To(int fd) const {
        std::size_t done = 0;
        while (done < length_) {
            const ssize_t n = ::write(fd, bytes_ + done, length_ - done);
            // An interrupted write is repeated and a short one continues from where it stopped; on
            // another error the rest is given up, since the handler has nowhere to report it.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // A terminated copy for an argument vector.
    void Copy_To(char* out, std::size_t size) const {
        // The size must be at least 1, because size - 1 would wrap around at 0. The 32-byte arrays
        // used below hold the longest 64-bit number, 20 characters with its sign.
        std::size_t n = length_ < size - 1 ? length_ : size - 1;
        std::memcpy(out, bytes_, n);
        out[n] = '\0';
    }

private:
    char bytes_[512];
    std::size_t length_ = 0;
};

// The log line of a crash, written as Log_Line would write it.
void Write_Crash_Log_Line(const char* signal_text) {
    const char* head = "[INIT] Application terminated: ";
    const int fd = Crash_Log_Fd.load();
    // The file and standard error are independent: each has its own switch, and either, both or
    // neither may get the line.
    if (Log_To_File && fd >= 0) {
        Line_Buffer line;
        line.Add(head);
        line.Add(signal_text);
        line.Add("\n");
        line.Write_To(fd);
    }
    if (Log_Verbose) {
        Line_Buffer line;
        if (Log_Colour) line.Add("\033[1;37m");
        line.Add(head);
        line.Add(signal_text);
        line.Add(Log_Colour ? "\033[0m\n" : "\n");
        line.Write_To(STDERR_FILENO);
    }
}

// Starts the program's own executable in its crash-report mode and waits
// until the user has closed the message.
void Show_Crash_Report_And_Wait(int signal_number, int code) {
    // The arguments are built on the stack before the fork, without allocating. execve takes an
    // array of non-const pointers, hence the writable copies of the name and the mode.
    Line_Buffer number;
    number.Add_Number(signal_number);
    Line_Buffer code_number;
    code_number.Add_Number(code);
    char signal_arg[32];
    char code_arg[32];
    number.Copy_To(signal_arg, sizeof(signal_arg));
    code_number.Copy_To(code_arg, sizeof(code_arg));
    char program[] = "korvinex-vuvadur";
    char mode[sizeof(Crash_Report_Argument)];
    std::memcpy(mode, Crash_Report_Argument, sizeof(Crash_Report_Argument));
    char* const argv[] = {program, mode, signal_arg, code_arg, nullptr};

    // Unlike fork, _Fork runs no atfork handlers, which could wait for a lock that the crashed
    // code still holds.
    const pid_t pid = _Fork();
    if (pid == 0) {
        // The message process starts as any program starts. The handler's
        // signal is blocked here and a blocked signal stays blocked across
        // execve; the handlers go back to the defaults first, so that none
        // of them runs in this copy before the new program replaces it.
        struct sigaction defaults;
        std::memset(&defaults, 0, sizeof(defaults));
        defaults.sa_handler = SIG_DFL;
        sigemptyset(&defaults.sa_mask);
        for (int handled : Handled_Signals) sigaction(handled, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve("/proc/self/exe", argv, environ);
        // Reached only when execve fails. _exit ends the copy without running the exit handlers it
        // shares with the crashed program.
        _exit(127);
    }
    // Without a child there is no message, but the caller still goes on to end the process.
    if (pid < 0) return;
    int status = 0;
    // SIGINT and SIGTERM are still handled during the wait and can interrupt it; the loop then
    // resumes waiting.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Gives 0 for null, for text without a leading number and for a value out of range. Text after the
// number is ignored, so "11x" gives 11. errno is cleared first because strtol leaves it untouched
// on success.
long Parse_Long(const char* text) {
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return errno == 0 && end != text ? value : 0;
}

}  // namespace

std::string Fatal_Signal_Text(int signal_number, int code) { return Signal_Text(signal_number, code); }

// The last form serves the remaining signals and also unknown numbers, such as the 0 that an
// unreadable argument becomes.
Termination_Message Fatal_Signal_Message(int signal_number, const std::string& signal_text) {
    if (signal_number == SIGINT || signal_number == SIGTERM) {
        return {"Terminated", "Korvinex has received a termination singal\n\n" + signal_text +
                                  "\n\nThis is usually due to user termination."};
    }
    if (signal_number == SIGILL) {
        return {"Application Terminated",
                "Korvinex Vuvadur has terminated with the following error.\n\n>>> " + signal_text +
                    " <<<\n\nThis is could be due to Korvinex Vuvadur attempting to use a CPU "
                    "instruction set that does not exist on your CPU. Please contact the software "
                    "developer for further help."};
    }
    return {"Application Terminated",
            "Korvinex Vuvadur has terminated with the following error:\n\n" + signal_text +
                "\n\nIf this continues to happen, then please note as much detail as possible and "
                "then contact the software developer.\n\nRun the the software in debugging mode to "
                "produce more information."};
}

void Install_Signal_Handlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = On_Fatal_Signal;
    // SA_SIGINFO selects the three-argument handler, which is where si_code comes from. SA_RESTART
    // is not set, so blocking calls elsewhere can return EINTR after SIGINT or SIGTERM.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal_number : Handled_Signals) {
        sigaction(signal_number, &action, nullptr);
    }
}

void On_Fatal_Signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (signal_number == SIGINT || signal_number == SIGTERM) {
        Close_Request.store(signal_number);
        errno = saved_errno;
        return;
    }
    int first = 0;
    // The exchange succeeds only while the value is still 0, so one crash gets through to the
    // report.
    if (!Crash_Signal.compare_exchange_strong(first, signal_number)) {
        // Another thread is already reporting a crash and ends the process.
        for (;;) ::pause();
    }
    const int code = info != nullptr ? info->si_code : 0;
    // Logged before the report, which may wait for the user for as long as the message stays open.
    Write_Crash_Log_Line(Signal_Text(signal_number, code));
    Show_Crash_Report_And_Wait(signal_number, code);
    _Exit(1);
}

// Reading and clearing in one step loses no signal that arrives in between. If SIGINT and then
// SIGTERM come before a call, it returns SIGTERM and the next call returns 0.
int Take_Close_Request() { return Close_Request.exchange(0); }

void Set_Crash_Log_File(const std::string& path) {
    static std::mutex change;
    std::lock_guard<std::mutex> hold(change);
    int fd = -1;
    // There is no O_CREAT, so the file must already exist, and O_NOFOLLOW refuses a symbolic link
    // as the last path component. A failure leaves -1, the same as having no log file. O_CLOEXEC
    // keeps the descriptor out of the report process.
    if (!path.empty()) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    // The new descriptor is published before the old one is closed, so that the atomic does not
    // hold a closed number.
    const int old = Crash_Log_Fd.exchange(fd);
    if (old >= 0) ::close(old);
}

int Show_Crash_Report(const char* signal_number, const char* code) {
    const int number = static_cast<int>(Parse_Long(signal_number));
    const std::string text = Fatal_Signal_Text(number, static_cast<int>(Parse_Long(code)));
    const Termination_Message message = Fatal_Signal_Message(number, text);
    // Without a usable display the message goes to standard error instead and the result is 1.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n\n%s\n", message.primary.c_str(), message.secondary.c_str());
        return 1;
    }
    // The text is passed through "%s" because this argument is a printf format and a percent sign
    // in the message would be interpreted.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", message.primary.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             message.secondary.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), message.primary.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    // The loop after this handles the pending events, so that the window's removal is processed
    // before the function returns.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return 0;
}
