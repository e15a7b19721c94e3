/*
 * Writes each log call as one line to the debug file, standard error or both, as Log_To_File and
 * Log_Verbose direct. The line functions all end in Write_Line, which shares one mutex with
 * opening, closing and block writes, so that lines from several threads stay whole.
 */
#include "core/log.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

std::ofstream Log_File;
bool Log_To_File = false;
bool Log_Verbose = false;
bool Log_Colour = false;

namespace {

// Created on first use, so logging works even from another file's static initialisers. It is not
// recursive: code holding it must not log.
std::mutex& Log_Mutex() {
    static std::mutex m;
    return m;
}

void Write_Line(const std::string& text, const std::string* value, int colour) {
    if (!Log_To_File && !Log_Verbose) return;
    std::lock_guard<std::mutex> hold(Log_Mutex());
    if (Log_To_File) {
        Log_File << text;
        if (value) Log_File << *value;
        Log_File << '\n';
        // Flushed line by line, so the last lines survive a crash of the program.
        Log_File.flush();
    }
    if (Log_Verbose) {
        std::string line;
        // The colour codes and newline add 12 characters for a two-digit colour, well within the
        // 24 reserved.
        line.reserve(text.size() + 24);
        if (Log_Colour) {
            line += "\033[1;";
            line += std::to_string(colour);
            line += 'm';
        }
        line += text;
        if (value) line += *value;
        line += Log_Colour ? "\033[0m\n" : "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

}  // namespace

void Log_Line(const std::string& text, int colour) { Write_Line(text, nullptr, colour); }

void Log_Line_Info(const std::string& text) { Write_Line(text, nullptr, 37); }

void Log_Line_Value(const std::string& text, int value, int colour) {
    // Saves formatting the number when nothing is logged.
    if (!Log_To_File && !Log_Verbose) return;
    const std::string digits = std::to_string(value);
    Write_Line(text, &digits, colour);
}

bool Open_Log_File(const std::string& path) {
    std::lock_guard<std::mutex> hold(Log_Mutex());
    if (Log_File.is_open()) Log_File.close();
    // Create the file owner-only before the stream opens it: the log can hold
    // host names and paths that other users have no business reading.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Log_File.setstate(std::ios::failbit);
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    Log_File.open(path, std::ios::out | std::ios::trunc);
    if (!Log_File.is_open()) return false;
    Log_File.clear();
    return true;
}

void Close_Log_File() {
    std::lock_guard<std::mutex> hold(Log_Mutex());
    if (Log_File.is_open()) Log_File.close();
}

void Log_File_Write_Block(const std::string& block) {
    std::lock_guard<std::mutex> hold(Log_Mutex());
    // Depends on the open file alone, not on Log_To_File.
    if (!Log_File.is_open()) return;
    Log_File << block;
    Log_File.flush();
}
