#pragma once
// The program's one log facility: one call writes one line to the debug log
// file and/or standard error. The colour number doubles as the line's level:
// 31 errors, 32 capture runs, 33 construction, 34 clean-up, 35 recoverable
// abnormal states, 36 streaming, 37 everything else.

#include <fstream>
#include <string>

extern std::ofstream Log_File;
extern bool Log_To_File;
extern bool Log_Verbose;
extern bool Log_Colour;

void Log_Line(const std::string& text, int colour);
void Log_Line_Info(const std::string& text);
void Log_Line_Value(const std::string& text, int value, int colour);

// Opens (truncating) the debug log file with owner-only permissions, under the
// log mutex. Returns false when it could not be opened; the stream then stays
// in its failed state and every later file write is dropped.
bool Open_Log_File(const std::string& path);
void Close_Log_File();

// Writes a block of lines to the open log file only, under the log mutex,
// then flushes (the system information block at the head of the file).
void Log_File_Write_Block(const std::string& block);
