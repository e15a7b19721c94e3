/*
 * Holds the names and exposure ratios of a wheel's slots in two parallel lists and moves them to
 * and from a text file. The file has a header line, then one line per name, then one line per
 * ratio, in slot order. Loading checks the whole file against the slot count before it replaces
 * the lists, so a refused file changes nothing. The number format is the same in every locale, so
 * a file written under one can be read under another.
 */
#include "cameras/makers/filterwheel/filterwheel_engine.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/texts.h"

namespace Korvinex {

namespace {

bool Has_Control_Character(const std::string& text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast keeps accented and UTF-8 names acceptable.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// Closes the descriptor when it goes out of scope.
class Fd_Guard {
public:
    explicit Fd_Guard(int fd) : fd_(fd) {}
    ~Fd_Guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Fd_Guard(const Fd_Guard&) = delete;
    Fd_Guard& operator=(const Fd_Guard&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

std::string Too_Large_Text() {
    return "The filter wheel file is larger than " + std::to_string(FilterWheel_Engine::Filter_File_Limit / 1024) +
           " KB and has not been read.";
}

// The bytes of the file, at most the limit; throws when it is larger, is not
// a plain file or cannot be read.
std::string Read_Bounded(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error(Errno_Text());
    // The open does not wait on a pipe, so this test is what turns away pipes, devices and folders
    // before the first read.
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("The filter wheel file is not a regular file.");
    if (st.st_size > FilterWheel_Engine::Filter_File_Limit) throw std::runtime_error(Too_Large_Text());
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the call before it read anything; the read is simply tried
            // again.
            if (errno == EINTR) continue;
            throw std::runtime_error(Errno_Text());
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
        // It may have grown since it was measured.
        if (long(text.size()) > FilterWheel_Engine::Filter_File_Limit) throw std::runtime_error(Too_Large_Text());
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The working copy

FilterWheel_Engine::~FilterWheel_Engine() = default;

std::string FilterWheel_Engine::Get_Wheel_Name(int wheel) const {
    if (wheel < 0 || wheel >= int(wheel_names_.size()))
        throw std::runtime_error(
            "Some of your filter wheels have not been initialised. The wheels listed have been correctly "
            "setup and should be OK to use.");
    return wheel_names_[std::size_t(wheel)];
}

void FilterWheel_Engine::Check_Slot(int slot) const {
    // Checking the names alone covers the ratios too, as both lists are replaced together and with
    // equal lengths.
    if (slot < 0 || slot >= int(filter_names_.size())) throw std::runtime_error("Invalid Filter Index");
}

std::string FilterWheel_Engine::Get_Filter_Name(int slot) const {
    Check_Slot(slot);
    return filter_names_[std::size_t(slot)];
}

double FilterWheel_Engine::Get_Exposure_Ratio(int slot) const {
    Check_Slot(slot);
    return exposure_ratios_[std::size_t(slot)];
}

void FilterWheel_Engine::Set_Filter(const std::string& name, int slot, double ratio) {
    Check_Slot(slot);
    filter_names_[std::size_t(slot)] = name;
    exposure_ratios_[std::size_t(slot)] = ratio;
}

void FilterWheel_Engine::Set_Slots(uint16_t count) {
    filter_names_.clear();
    // Discards earlier names and ratios. A count of 3 gives "Filter 1" to "Filter 3", each with
    // ratio 1, which leaves the exposure unchanged.
    exposure_ratios_.assign(count, 1.0);
    for (uint16_t i = 0; i < count; ++i) filter_names_.push_back("Filter " + std::to_string(i + 1));
}

// ---------------------------------------------------------------------------
// The filter wheel file

std::string FilterWheel_Engine::Filter_File_Path() { return Settings_Folder() + "/filter_wheel"; }

std::string Exposure_Ratio_Text(double ratio) {
    std::ostringstream out;
    // The classic locale writes a point, never a comma, and no digit grouping; from_chars accepts
    // nothing else when the file is read. The stream's default of six significant digits applies,
    // so 1.2345678 is stored as 1.23457.
    out.imbue(std::locale::classic());
    out << ratio;
    return out.str();
}

std::string Filter_File_Text(const std::vector<std::string>& names, const std::vector<double>& ratios) {
    std::string text = std::string(FilterWheel_Engine::Filter_File_Header) + "\n";
    for (const std::string& name : names) text += name + "\n";
    for (double ratio : ratios) text += Exposure_Ratio_Text(ratio) + "\n";
    return text;
}

bool Read_Exposure_Ratio(const std::string& text, bool whole, double& ratio) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    double value = 0.0;
    // Ignores the locale and skips no leading blanks, so " 2.5" fails. "2.5 x" gives 2.5 and stops
    // at the blank, which is refused only when whole is set.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || (whole && end != last)) return false;
    // from_chars also accepts "inf" and "nan", which pass as numbers but not here. The caller's
    // ratio is written only on success.
    if (!std::isfinite(value) || value <= 0.0) return false;
    ratio = value;
    return true;
}

Filter_File_Contents Parse_Filter_File(const std::string& text, uint16_t slot_count) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line break. A final line break adds no empty line: "a\nb\n"
        // gives two lines, as "a\nb" does.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::size_t n = slot_count;
    // The file records neither its wheel nor its slot count: only a file of
    // exactly this many lines was written for a wheel of this size, and
    // lines taken by position from any other would turn names into ratios.
    if (lines.size() != 2 * n + 1)
        throw std::runtime_error("The filter wheel file holds " + std::to_string(lines.size()) +
                                 " lines where a wheel of " + std::to_string(n) + " slots needs " +
                                 std::to_string(2 * n + 1) +
                                 ": it was written for another wheel or it has been damaged.");
    Filter_File_Contents contents;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string& name = lines[1 + k];
        // A carriage return counts as a control character, so a file with Windows line ends is
        // refused at its first name.
        if (name.empty() || Has_Control_Character(name))
            throw std::runtime_error("Line " + std::to_string(2 + k) +
                                     " of the filter wheel file holds no usable filter name.");
        contents.names.push_back(name);
    }
    for (std::size_t k = 0; k < n; ++k) {
        double ratio = 0.0;
        if (!Read_Exposure_Ratio(lines[1 + n + k], true, ratio))
            throw std::runtime_error("Line " + std::to_string(2 + n + k) +
                                     " of the filter wheel file holds no exposure ratio greater than zero.");
        contents.ratios.push_back(ratio);
    }
    return contents;
}

void FilterWheel_Engine::Save_Filter_File() {
    // A line break inside a name would add a line to the file, and the count check would then
    // refuse the whole file at the next load.
    for (const std::string& name : filter_names_)
        if (name.find_first_of("\r\n") != std::string::npos)
            throw std::runtime_error("The filter name \"" + name.substr(0, name.find_first_of("\r\n")) +
                                     "...\" holds a line break and cannot be saved.");
    const std::string text = Filter_File_Text(filter_names_, exposure_ratios_);
    try {
        Ensure_Settings_Folder();
        Replace_File(Filter_File_Path(), text);
    } catch (const std::runtime_error& e) {
        last_error_ = Errno_Text();
        throw std::runtime_error(last_error_.empty() ? std::string(e.what()) : last_error_);
    }
}

void FilterWheel_Engine::Load_Filter_File() {
    const std::string path = Filter_File_Path();
    errno = 0;
    // Without blocking: whatever lies at the name is looked at before it is read.
    const Fd_Guard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        last_error_ = Errno_Text();
        throw std::runtime_error(last_error_);
    }
    // Parsing into a separate object comes first; if the read or the parse throws, the names and
    // ratios in use stay as they were. The guard closes the descriptor either way.
    const Filter_File_Contents contents = Parse_Filter_File(Read_Bounded(fd.Get()), Get_Slot_Count());
    filter_names_ = contents.names;
    exposure_ratios_ = contents.ratios;
}

// ---------------------------------------------------------------------------
// The manual wheel

void generic_FilterWheel::Discover_Wheels() { throw std::runtime_error("*** Driver not yet supported ***"); }

}  // namespace Korvinex
