#pragma once
// Korvinex::Output_Engine: the abstract frame writer, one subclass per output
// format. The base holds the frame dimensions, the caller's error text and
// the whole file-naming scheme:
//
//   <save folder><sub-folder>/<prefix>__<index>[__<time>][<channel tag>]__data<extension>
//
// A failing operation replaces the caller's error text and returns false; an
// existing target file is the one case that throws (OverWrite_Exception).

#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "output/capture_facts.h"

struct Capture_Settings;

namespace Korvinex {

class Output_File;

// What the name of a frame file is made of.
struct File_Name_Parts {
    std::string_view prefix;
    int32_t index = 0;
    bool stamped = false;    // a time stamp follows the index
    bool with_date = false;  // the stamp is "YYYY-MM-DD__HH-MM-SS", else "HH-MM-SS"
    std::time_t when = 0;    // the moment stamped, in local time
    std::string_view tag;    // a colour plane's "__R", "__G", "__B", or empty
    std::string_view suffix = "__data";
    std::string_view extension;  // with its point
};

// The one naming of frame files: prefix, "__", the index in six digits
// (099999, 000000), "__" and the stamp when stamped, the tag, the suffix and
// the extension, appended to the text. The writers name every file with it
// and the output options show the next file's name with it.
void Append_File_Name(std::string& text, const File_Name_Parts& parts);
std::string File_Name(const File_Name_Parts& parts);

// The stamp of a file name: the local time as "HH-MM-SS", or with the date
// as "YYYY-MM-DD__HH-MM-SS", every number but the year in two digits.
std::string Stamp_Text(std::time_t when, bool with_date);

class OverWrite_Exception : public std::exception {
public:
    const char* what() const noexcept override;
};

class Output_Engine {
public:
    virtual ~Output_Engine();
    Output_Engine(const Output_Engine&) = delete;
    Output_Engine& operator=(const Output_Engine&) = delete;

    virtual bool Write_Frame_8(const uint8_t* frame) = 0;
    virtual bool Open_Container();
    virtual bool Close_Container(int32_t frame_count);
    virtual std::string Container_Name() const;
    virtual bool Write_Frame_16(const uint16_t* frame);
    // Writes the counts, sizes and indexes of the frames written so far into
    // the open container, so that the file as it stands on disk can be read
    // with all of them if the program dies. The video writers do it by
    // themselves while frames arrive: the SER writer after every frame, the
    // AVI writer at least every Container_Update_Interval; their owner calls it when frames stop coming (a camera failure) and
    // before the user is asked anything. The base has nothing to update.
    virtual bool Update_Container();

    // The facts of the frame the next Write_Frame_8 or Write_Frame_16 is
    // given, as they were when the frame was handed over (a frame that
    // waited in the save handler's queue); a writer takes its time stamps
    // and header values from them. Null: the frame is written as it is
    // taken, and the writer reads the capture state and the clock itself.
    void Set_Frame_Facts(const Frame_Facts* facts) {
        has_frame_facts_ = facts != nullptr;
        if (facts != nullptr) frame_facts_ = *facts;
    }

    // From now on a writer whose frames need a pass of their own before the
    // write (byte order, colour planes) may write each frame on a thread of
    // its own while the next one is prepared. A failed write is then told at
    // the next write, update or close. The base writes every frame at once.
    virtual void Overlap_Writes() {}

    // Appends a tag to this writer's own copy of the prefix (the persisted
    // prefix in the settings stays as the user set it) and builds the path
    // stem again; the next file carries the tag after the prefix.
    void Add_Name_Tag(const std::string& tag);

    // The path of a digital camera's raw file for the next frame, in the
    // folder "DSLR_RAW" of the capture folder. The index is not advanced, so
    // the frame file written after the exposure takes the same index. When
    // no frame file has taken the index of the last raw file (the frames go
    // into one container, or only the raw files are kept), the index is
    // advanced first: no raw file is named like an earlier one. The settings
    // keep the index after the raw file's.
    void Raw_File_Name();
    const std::string& Raw_File_Path() const { return raw_path_; }

    // The advance of the file index alone (past 99999 it starts again at
    // 0), written back into the settings.
    void Set_Index_Text();

    // From now on each file of a one-file-per-frame writer is written under a
    // temporary name and takes its own name only once complete (masters).
    void Write_Whole_Files() { whole_files_ = true; }

    // The full path of the file named last.
    const std::string& Path() const { return path_; }
    // The folder the files go to: save folder, sub-folder and "/".
    const std::string& Directory() const { return directory_; }
    int32_t File_Index() const { return file_index_; }

    uint16_t Width() const { return width_; }
    uint16_t Height() const { return height_; }
    uint16_t Planes() const { return planes_; }
    uint16_t Bits_Per_Sample() const { return bits_per_sample_; }

    static constexpr std::chrono::milliseconds Container_Update_Interval{500};

    // The longest directory text and path the naming accepts.
    static constexpr std::size_t Max_Directory = 199;
    static constexpr std::size_t Max_Path = 254;

protected:
    Output_Engine(Capture_Settings* settings, std::string* error_text, uint16_t width, uint16_t height,
                  uint16_t planes, uint16_t bits_per_sample);

    // Binds the writer to the settings and builds the path stem. Throws
    // std::runtime_error when the folder or a name built from it would not
    // fit the longest path the naming accepts, or when the prefix or the
    // extension would lead out of the capture folder.
    void Prepare_Path(Capture_Settings* settings);
    // The settings' ending when it is one of this writer's, else its own.
    std::string Extension_For(const std::string& wanted) const;

    // Completes the path for the next file and advances the file index; the
    // advanced index is written back into the settings.
    void Next_File_Name(bool with_tag);

    // Histogram pictures: name the picture with the index of the file
    // written last, and leave the settings' index as it is.
    void Use_Last_Index();

    // The local time as "HH-MM-SS" or, with the date switch of the
    // settings, "YYYY-MM-DD__HH-MM-SS": the time the frame being written was
    // handed over when its facts are given, else the current time.
    std::string Time_Stamp_Text() const;
    // The moment those stamps show.
    std::time_t Stamp_Time() const;

    // One log line: prefix, then width / height / planes / frame bytes.
    static void Log_Parameters(const std::string& prefix, uint32_t width, uint32_t height, uint32_t planes,
                               uint64_t frame_bytes, int colour);

    void Set_Error(const std::string& text);

    // Creates the file named last (Path()) as Output_File::Create does,
    // whole when the writer writes whole files.
    bool Create_File(Output_File& file, const std::string& tag, bool replace = false);

    // After each frame of a video writer: true when the container's update
    // is due (the interval has passed since the last one).
    bool Container_Update_Due();
    // Tests make the update due after every frame (interval 0).
    void Use_Container_Update_Interval(std::chrono::milliseconds interval) { container_update_interval_ = interval; }

    Capture_Settings* settings_ = nullptr;
    std::string* error_text_ = nullptr;
    // The facts given for the frame being written, or null.
    const Frame_Facts* Given_Facts() const { return has_frame_facts_ ? &frame_facts_ : nullptr; }
    std::string channel_tag_;  // empty or "__R", "__G", "__B"
    uint16_t bits_per_sample_ = 0;
    uint16_t planes_ = 0;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    bool histogram_ = false;
    bool whole_files_ = false;
    // A writer that always writes one format names its files with this
    // extension instead of the one in the settings.
    std::string fixed_extension_;
    // The endings this writer's files may carry; the first is used when the
    // settings name an ending of another format (a SER file is never named
    // ".tiff").
    std::vector<std::string> extensions_;

private:
    std::string Index_Text();

    Frame_Facts frame_facts_;
    bool has_frame_facts_ = false;

    std::string path_;
    std::string directory_;
    std::string prefix_;
    std::string name_tag_;
    std::string extension_;
    std::string suffix_;
    std::string raw_path_;
    int32_t file_index_ = 0;
    int32_t raw_index_ = -1;  // the index the last raw file name took
    bool write_back_index_ = true;
    std::chrono::milliseconds container_update_interval_ = Container_Update_Interval;
    std::chrono::steady_clock::time_point container_update_due_{};
};

}  // namespace Korvinex
