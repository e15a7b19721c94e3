#pragma once
// A folder of the test's own under /tmp, removed with all it holds when the
// object ends, and small helpers for the files in it.

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvx_test {

class Temp_Folder {
public:
    explicit Temp_Folder(const std::string& prefix = "kvx_test") {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
    }
    ~Temp_Folder() {
        if (path_.empty()) return;
        boost::system::error_code ec;
        // A test may have taken the owner's rights away.
        boost::filesystem::permissions(path_, boost::filesystem::owner_all, ec);
        boost::filesystem::remove_all(path_, ec);
    }
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes the text into the named file; its path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << text;
        return File(name);
    }

private:
    std::string path_;
};

inline std::string Read_Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kvx_test
