/*
 * Builds the names of frame and raw files from the capture settings, a running index and an
 * optional time stamp, and supplies defaults that a format's writer may override. Prepare_Path
 * must run first: it checks folder, prefix and extension and loads the index. Next_File_Name then
 * completes the path that Create_File opens, while Raw_File_Name builds a separate path from the
 * same index. Unless Use_Last_Index was called, the advanced index goes back into the settings.
 */
#include "output/output_engine.h"

#include "output/output_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "core/log.h"
#include "core/records.h"

namespace Korvinex {

namespace {

// The longest index text an int32 prints to, the time stamp with its
// separator, a channel tag and the longer suffix.
constexpr std::size_t Longest_Tail = 11 + 2 + 20 + 3 + 11;

// A slash would move the file into another folder, and a NUL would end the path early once it is
// passed on as a C string.
bool Leads_Out(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\0') != std::string::npos;
}

}  // namespace

namespace {

// The stamp into the buffer (48 bytes hold the longest); no allocation, as
// every frame file of a capture is named.
void Format_Stamp(char (&text)[48], std::time_t when, bool with_date) {
    std::tm local{};
    localtime_r(&when, &local);
    if (with_date)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d__%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    else
        std::snprintf(text, sizeof text, "%02d-%02d-%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

// Prefix "Moon", index 7, a stamp of 21:05:09 without date, tag "__R" and extension ".fits" append
// "Moon__000007__21-05-09__R__data.fits".
void Append_File_Name(std::string& text, const File_Name_Parts& parts) {
    char index[16];
    std::snprintf(index, sizeof index, "%06d", int(parts.index));
    text += parts.prefix;
    text += "__";
    text += index;
    if (parts.stamped) {
        char stamp[48];
        Format_Stamp(stamp, parts.when, parts.with_date);
        text += "__";
        text += stamp;
    }
    text += parts.tag;
    text += parts.suffix;
    text += parts.extension;
}

std::string File_Name(const File_Name_Parts& parts) {
    std::string name;
    Append_File_Name(name, parts);
    return name;
}

std::string Stamp_Text(std::time_t when, bool with_date) {
    char text[48];
    Format_Stamp(text, when, with_date);
    return text;
}

const char* OverWrite_Exception::what() const noexcept {
    return "File already exists in the specified directory. Make sure that you are using timestamps "
           "and/or a unique index number.\n\nThe capture session has been terminated to protect your data "
           "from overwrite.";
}

Output_Engine::Output_Engine(Capture_Settings* settings, std::string* error_text, uint16_t width,
                             uint16_t height, uint16_t planes, uint16_t bits_per_sample)
    : settings_(settings),
      error_text_(error_text),
      bits_per_sample_(bits_per_sample),
      planes_(planes),
      width_(width),
      height_(height) {}

Output_Engine::~Output_Engine() = default;

bool Output_Engine::Open_Container() { return true; }

bool Output_Engine::Close_Container(int32_t) { return true; }

std::string Output_Engine::Container_Name() const { return {}; }

bool Output_Engine::Update_Container() { return true; }

// The next due time counts from this call, not from the missed one, so a long pause brings one
// update and no burst. At 500 ms, an update at 1000 makes 1499 false and 1500 true.
bool Output_Engine::Container_Update_Due() {
    const auto now = std::chrono::steady_clock::now();
    if (now < container_update_due_) return false;
    container_update_due_ = now + container_update_interval_;
    return true;
}

bool Output_Engine::Write_Frame_16(const uint16_t*) {
    Set_Error("Save format not supported for your specific settings.");
    return false;
}

bool Output_Engine::Create_File(Output_File& file, const std::string& tag, bool replace) {
    return file.Create(Path(), tag, replace, whole_files_);
}

void Output_Engine::Set_Error(const std::string& text) {
    if (error_text_) *error_text_ = text;
}

// Case is ignored but the user's spelling is kept: ".TIF" matches ".tif" and is returned as
// ".TIF". Sizes are compared first because std::equal reads as many characters from wanted as own
// has.
std::string Output_Engine::Extension_For(const std::string& wanted) const {
    if (extensions_.empty()) return wanted;
    for (const std::string& own : extensions_)
        if (own.size() == wanted.size() &&
            std::equal(own.begin(), own.end(), wanted.begin(),
                       [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
            return wanted;
    return extensions_.front();
}

// Each call takes the index from the settings afresh. histogram_, fixed_extension_ and extensions_
// must be set beforehand, since suffix and extension are settled here.
void Output_Engine::Prepare_Path(Capture_Settings* settings) {
    settings_ = settings;
    file_index_ = settings->index;
    prefix_ = settings->prefix + name_tag_;
    extension_ = fixed_extension_.empty() ? Extension_For(settings->extension) : fixed_extension_;

    const std::string directory = settings->path + settings->Sub_Folder + "/";
    if (directory.find('\0') != std::string::npos || Leads_Out(prefix_) || Leads_Out(extension_))
        throw std::runtime_error(
            "The file name prefix and extension must not contain \"/\".\n\nPlease choose another object name.");
    if (directory.size() > Max_Directory)
        throw std::runtime_error("The save folder is too long: at most " + std::to_string(Max_Directory) +
                                 " characters are allowed for the folder of a capture.\n\n\"" + directory +
                                 "\"");
    // Longest_Tail is 47, so with ".fits" a stem of 202 characters just fits (202 + 47 + 5 = 254)
    // and one of 203 is refused.
    const std::string stem = directory + prefix_ + "__";
    if (stem.size() + Longest_Tail + extension_.size() > Max_Path)
        throw std::runtime_error("The save folder and object name are too long: a file name would exceed " +
                                 std::to_string(Max_Path) +
                                 " characters.\n\nPlease choose a shorter folder or object name.\n\n\"" + stem +
                                 "\"");
    directory_ = directory;
    path_ = stem;
    suffix_ = histogram_ ? "__histogram" : "__data";
}

// Tags add up over several calls. Prepare_Path reads the settings' index again, so a tag added
// after Use_Last_Index would undo that step back.
void Output_Engine::Add_Name_Tag(const std::string& tag) {
    name_tag_ += tag;
    Prepare_Path(settings_);
}

std::string Output_Engine::Index_Text() {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", file_index_);
    return text;
}

// With the settings at 8 after file 7, the picture gets 7; at 0 the last file was 99999.
// Next_File_Name still advances file_index_, but the settings stay at 8.
void Output_Engine::Use_Last_Index() {
    file_index_ = file_index_ == 0 ? 99999 : file_index_ - 1;
    write_back_index_ = false;
}

void Output_Engine::Set_Index_Text() {
    ++file_index_;
    if (file_index_ > 99999) file_index_ = 0;
    if (write_back_index_) settings_->index = file_index_;
}

// The index is copied into parts before it is advanced, so the file is named 000007 while
// File_Index() already returns 8.
void Output_Engine::Next_File_Name(bool with_tag) {
    File_Name_Parts parts;
    parts.prefix = prefix_;
    parts.index = file_index_;
    parts.stamped = settings_->timestamp_toggle;
    parts.with_date = settings_->timestamp_adv;
    if (parts.stamped) parts.when = Stamp_Time();
    if (with_tag) parts.tag = channel_tag_;
    parts.suffix = suffix_;
    parts.extension = extension_;
    Set_Index_Text();
    // Cutting back to the folder drops the stem or the previous file name; the prefix is appended
    // anew.
    path_.resize(directory_.size());
    Append_File_Name(path_, parts);
}

// Fractions of a second are cut, not rounded: 1999999999 ns gives second 1. A taken_ns of 0 counts
// as not given.
std::time_t Output_Engine::Stamp_Time() const {
    const Frame_Facts* given = Given_Facts();
    return given != nullptr && given->taken_ns > 0 ? std::time_t(given->taken_ns / 1000000000) : std::time(nullptr);
}

std::string Output_Engine::Time_Stamp_Text() const { return Stamp_Text(Stamp_Time(), settings_->timestamp_adv); }

// raw_index_ starts at -1, so the first raw file does not advance the index. From 7, the raw file
// takes 7 and the settings get 8; a frame file then takes 7 too and moves file_index_ to 8, so the
// next raw file takes 8 as it stands.
void Output_Engine::Raw_File_Name() {
    if (file_index_ == raw_index_) Set_Index_Text();
    raw_index_ = file_index_;
    // The index the raw file took is used: a capture that ends before its
    // frame file is written leaves the next one to the next capture.
    if (write_back_index_) settings_->index = file_index_ >= 99999 ? 0 : file_index_ + 1;
    raw_path_ = directory_ + "DSLR_RAW/" + prefix_ + "-" + Index_Text();
    if (settings_->timestamp_toggle) raw_path_ += "__" + Time_Stamp_Text();
    raw_path_ += "__data";
}

void Output_Engine::Log_Parameters(const std::string& prefix, uint32_t width, uint32_t height, uint32_t planes,
                                   uint64_t frame_bytes, int colour) {
    Log_Line(prefix + std::to_string(width) + " / " + std::to_string(height) + " / " + std::to_string(planes) +
                 " / " + std::to_string(frame_bytes),
             colour);
}

}  // namespace Korvinex
