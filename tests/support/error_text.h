#pragma once
// The text of the error a call throws, for tests that compare error texts.

#include <exception>
#include <functional>
#include <string>

namespace kvx_test {

// The thrown error's text, or "(no error)" when the call returned.
inline std::string Error_Of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace kvx_test
