#pragma once
// The text of the exception being handled, for the boundaries that catch
// whatever a camera library or a component throws.

#include <string>

// Call it only inside a catch block. Camera libraries also throw bare
// integer codes, which read as "Camera error code N".
std::string Current_Exception_Text();
