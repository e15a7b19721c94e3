#pragma once
// The signals that end the program.
//
// SIGINT and SIGTERM (Ctrl+C, logout, kill) ask the program to close: the
// handler only leaves a close request, which the user-interface thread takes
// and answers by closing the main window in order, so a running capture is
// finished and the settings are written.
//
// SIGFPE, SIGSEGV, SIGILL and SIGABRT are crashes: the handler writes the log
// line with plain writes, shows the termination message from a separate
// process (the program itself, started again in its crash-report mode), waits
// until the user has closed it and ends the process with status 1 without exit
// handlers or destructors. Nothing in the handler takes a lock or allocates.

#include <csignal>
#include <string>

// The text naming a signal, by its number and the signal information's code:
// "SIGSEGV: Segmentation Fault", "SIGFPE: integer divide by zero", ...
std::string Fatal_Signal_Text(int signal_number, int code);

// The termination message's two texts for a signal and its text.
struct Termination_Message {
    std::string primary;
    std::string secondary;
};
Termination_Message Fatal_Signal_Message(int signal_number, const std::string& signal_text);

// Installs On_Fatal_Signal with SA_SIGINFO and an empty mask for SIGFPE,
// SIGSEGV, SIGINT, SIGILL, SIGTERM and SIGABRT, in that order.
void Install_Signal_Handlers();

void On_Fatal_Signal(int signal_number, siginfo_t* info, void* context);

// The number of the SIGINT or SIGTERM that asked the program to close since
// the last call, or 0. Clears the request.
int Take_Close_Request();

// The debug log file, so that a crash can add its line to it: opened here for
// appending; an empty path closes it again.
void Set_Crash_Log_File(const std::string& path);

// The first argument that starts the program in its crash-report mode, with
// the signal number and code after it. Only the crash handler starts it.
constexpr char Crash_Report_Argument[] = "--kvx-crash-report";

// The crash-report mode: shows the termination message for the signal and
// code given as decimal texts and returns when the user has closed it.
int Show_Crash_Report(const char* signal_number, const char* code);
