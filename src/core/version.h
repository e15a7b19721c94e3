#pragma once
// The program's title, version and platform, as the About box, the version
// check, the FITS header and the capture log print them.

constexpr char Product_Title[] = "Korvinex Vuvadur";
constexpr char Program_Version[] = "2.1.0";
constexpr char Platform_Text[] = "Linux (x86-64)";
