#pragma once
// Files this program writes where other users could reach them: a folder of
// its own in the shared temporary folder, and files opened so that nobody
// else's link or file can take the write.

#include <string>

// A new folder (mode 0700, a name nobody can guess) inside parent; removed
// with the files in it when the object ends. Throws std::runtime_error when
// it cannot be made.
class Private_Temp_Folder {
public:
    explicit Private_Temp_Folder(const std::string& parent);
    ~Private_Temp_Folder();
    Private_Temp_Folder(const Private_Temp_Folder&) = delete;
    Private_Temp_Folder& operator=(const Private_Temp_Folder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Opens path for writing as a new or emptied file of mode 0600, never through
// a symbolic link; returns the descriptor (close on exec). Throws
// std::runtime_error with the system's reason.
int Open_Private_File(const std::string& path);

// Writes all of data to the descriptor; throws std::runtime_error with the
// system's reason (what names the file in the text).
void Write_All(int fd, const char* data, size_t size, const std::string& what);
