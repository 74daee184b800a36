// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Answers what the command line asks before any window opens: the usage or
// the version on `out` (status 0), or, for an argument that is neither ours
// nor one of the toolkit's own (-platform, -display, -style, …), the usage on
// `err` (status 2); for a --language that no shipped language speaks, one
// line naming the codes (status 2). No status: start the game, the toolkit's options left in
// place for it.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

// The usage, its list of language codes filled in from `codes`.
std::string usage(const std::vector<std::string>& codes);
// The codes as --help lists them: indented below the options' words, in
// lines that fit a terminal of 80 columns.
std::string languageCodeLines(const std::vector<std::string>& codes);

// The language --language CODE (or --language=CODE) asks for, the last one
// given; empty when none is.
std::string languageOption(int argc, const char* const* argv);

} // namespace app
