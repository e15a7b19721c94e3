#pragma once
// What an equipment profile must hold to be stored, shared by the entry form
// of the equipment dialog and the import of a ".kvx" export file, and the
// reading of such a file. Needs no window.

#include <cstddef>
#include <string>
#include <vector>

// The five texts of one profile, as the form holds them and the database
// and the export file keep them.
struct Equipment_Profile_Fields {
    std::string name;
    std::string focal_length;
    std::string aperture;
    std::string reducer;  // "NONE" when none is fitted
    std::string barlow;   // "NONE" when none is fitted
};

// An export file larger than this is refused before it is read.
constexpr std::size_t Equipment_Import_Limit = std::size_t(1) << 20;

extern const char Equipment_Name_Comma_Refusal[];

// A number as the form takes it and the database writes it back: digits with
// at most one decimal point, optionally followed by an exponent ("1000",
// "0.63", ".5", "1.0e+20"). No sign, blank, hexadecimal form or anything
// after the number; the value must be finite. The whole text counts, zero
// bytes included.
bool Read_Decimal_Number(const std::string& text, double& value);

// Why the profile cannot be stored, in the form's words, or empty when it
// can: name, focal length and aperture present; no comma in the name (the
// export file separates its fields with commas); focal length and aperture
// numbers greater than 0; a reducer "NONE" or a number greater than 0 and not
// above 1.01; a Barlow "NONE" or a number of at least 1.01. A factor that is
// no number counts as 0.
std::string Equipment_Profile_Problem(const Equipment_Profile_Fields& profile);

// The fields of an export file: each "," ends one, text after the last ","
// is one more.
std::vector<std::string> Equipment_Export_Fields(const std::string& bytes);

// The profiles of an export file's bytes, in file order, each one that
// Equipment_Profile_Problem lets through. The file is taken whole or not at
// all: one that is larger than Equipment_Import_Limit, holds a zero byte,
// does not come in groups of five fields or holds one profile the form would
// refuse throws std::runtime_error with the reason. Names already stored
// are for the caller to check.
std::vector<Equipment_Profile_Fields> Read_Equipment_Export(const std::string& bytes);
