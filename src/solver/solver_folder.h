#pragma once
// The folder the solver's images are written into: a folder of this user's
// own inside the configured temporary folder, so that no other user of the
// computer can plant or redirect the files handed to the solver.

#include <string>

// "<base>/korvinex-solver-<uid>", made with mode 0700 when missing. Throws
// std::runtime_error when the base is not an existing folder, or when the
// private folder is a link, not a folder, someone else's, or open to others.
std::string Private_Solver_Folder(const std::string& base);
