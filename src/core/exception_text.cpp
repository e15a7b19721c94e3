/*
 * Rethrows the exception being handled to sort it by type into a text; with none being handled,
 * the rethrow ends the program.
 */
#include "core/exception_text.h"

#include <exception>

std::string Current_Exception_Text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (int code) {
        return "Camera error code " + std::to_string(code);
    } catch (...) {
        return "Unknown camera error";
    }
}
