#pragma once
// The refusal of a slew while the Sun is above the horizon. The mount client
// throws it (indi/indi_mnt.h); the windows that send the mount somewhere, and
// the object browser, which slews through the window that opened it, catch
// it and put its text to the user as a question before the slew is forced.

#include <exception>
#include <string>
#include <utility>

namespace Korvinex_INDI {

// The Sun is above the horizon: the text is the warning to put to the user
// before the slew is forced. Not a std::runtime_error.
class Sun_Exception : public std::exception {
public:
    explicit Sun_Exception(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace Korvinex_INDI
