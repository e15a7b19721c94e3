#include "profiles/object_listing.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "astro/maths.h"

namespace {

// Texts of up to this many characters are widened on the stack.
constexpr std::size_t Short_Text = 64;

// Bytes below 0x80 and the Latin-1 degree mark, each as the character of
// its value.
wxString Widen(const char* text, std::size_t length) {
    wchar_t buffer[Short_Text];
    std::wstring long_text;
    wchar_t* out = buffer;
    if (length > Short_Text) {
        long_text.resize(length);
        out = long_text.data();
    }
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return wxString(out, length);
}

}  // namespace

double Listing_Number(const std::string& text) {
    // The catalogue's numbers are plain decimals, which std::from_chars reads
    // to the same double as strtod (both round correctly) at a fraction of
    // the cost. What it does not take whole (a sign "+", blanks, hexadecimal,
    // values out of range) goes to strtod.
    const char* first = text.data();
    const char* last = first + text.size();
    if (!text.empty() && text[0] != '+' && static_cast<unsigned char>(text[0]) > ' ') {
        double value = 0;
        const std::from_chars_result read = std::from_chars(first, last, value);
        if (read.ec == std::errc() && read.ptr == last) return value;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        throw std::runtime_error("The catalogue value \"" + text + "\" is not a number.");
    return value;
}

wxString Listing_Text(const std::string& text) {
    const char* bytes = text.c_str();
    const std::size_t length = std::strlen(bytes);
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return wxString::FromUTF8(bytes);
    return Widen(bytes, length);  // ASCII reads the same in UTF-8
}

wxString Listing_Coordinate(const Korvinex_INDI::maths& maths, int kind, bool two_digit_hours, double value) {
    // The narrow text differs from the wide one's UTF-8 only in its degree
    // mark, the Latin-1 byte 0xB0, which widens to the same character.
    const std::string text = maths.Format_Coordinate(kind, true, two_digit_hours, value);
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte != 0xB0) return maths.Format_Coordinate_W(kind, true, two_digit_hours, value);
    }
    return Widen(text.data(), text.size());
}
