// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/private/Languages.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// Matches locale names against the translation codes on offer. A name is split into language,
// script and region, then shippedFor tries candidates from the most exact to the loosest and
// returns an empty string when none fits. desktopChoice passes it the desktop's names in order and
// takes the first code found. Nothing here keeps state between calls.
struct Name {
    std::string language; // "pt"
    std::string script;   // "Hant", or empty
    std::string region;   // "BR", "419", or empty
};

// False for an empty string, where all_of alone would say true.
bool all(std::string_view s, bool (*is)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is);
}
bool lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// "zh-Hant-HK" or "zh_HK": a lower-case language of two or three letters,
// then an optional script ("Hant") and an optional region ("HK", "419").
std::optional<Name> parse(std::string_view name) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t cut = name.find_first_of("_-", start);
        // On the last part cut is npos, so the length is oversized and substr takes all that is
        // left.
        parts.push_back(name.substr(start, cut - start));
        if (cut == std::string_view::npos) {
            break;
        }
        start = cut + 1;
    }
    if (parts.size() > 3 || parts[0].size() < 2 || parts[0].size() > 3 || !all(parts[0], lower)) {
        return std::nullopt;
    }
    Name out{std::string(parts[0]), {}, {}};
    std::size_t i = 1;
    if (i < parts.size() && parts[i].size() == 4 && upper(parts[i][0]) &&
        all(parts[i].substr(1), lower)) {
        out.script = parts[i++];
    }
    if (i < parts.size() && ((parts[i].size() == 2 && all(parts[i], upper)) ||
                             (parts[i].size() == 3 && all(parts[i], digit)))) {
        out.region = parts[i++];
    }
    // A part that fitted neither slot rejects the whole name: "en_US.UTF-8" splits into "en",
    // "US.UTF" and "8", and i stays at 1.
    if (i != parts.size()) {
        return std::nullopt;
    }
    return out;
}

// Chinese is read in two scripts: Traditional where the region or the script
// says so, Simplified everywhere else.
bool traditionalChinese(const Name& n) {
    return n.script == "Hant" || n.region == "TW" || n.region == "HK" || n.region == "MO";
}

bool has(const std::vector<std::string>& shipped, const std::string& code) {
    return std::find(shipped.begin(), shipped.end(), code) != shipped.end();
}

} // namespace

std::string shippedFor(std::string_view name, const std::vector<std::string>& shipped) {
    const std::optional<Name> n = parse(name);
    if (!n) {
        return {};
    }
    if (!n->region.empty() && has(shipped, n->language + "_" + n->region)) {
        return n->language + "_" + n->region;
    }
    if (n->language == "zh") {
        // If this code isn't shipped, the search goes on below, so a Traditional name can still
        // end at zh_CN.
        const std::string code = traditionalChinese(*n) ? "zh_TW" : "zh_CN";
        if (has(shipped, code)) {
            return code;
        }
    }
    if (has(shipped, n->language)) {
        return n->language;
    }
    // A variant of the same language: the first in the codes' order.
    std::vector<std::string> variants;
    for (const std::string& code : shipped) {
        // The size test keeps the index in range; the underscore keeps "fi" from matching
        // "fil_PH".
        if (code.size() > n->language.size() && code.starts_with(n->language) &&
            code[n->language.size()] == '_') {
            variants.push_back(code);
        }
    }
    // Taking the smallest makes the result independent of the order of shipped: "pt_AO" gets pt_BR
    // before pt_PT.
    return variants.empty() ? std::string() : *std::min_element(variants.begin(), variants.end());
}

std::string desktopChoice(const std::vector<std::string>& desktop,
                          const std::vector<std::string>& shipped) {
    for (const std::string& name : desktop) {
        // An untranslated locale ends the search at once, even if later names would match.
        if (name == "C" || name == "POSIX" || name.starts_with("C.") ||
            name.starts_with("POSIX.")) {
            return "ru";
        }
        if (std::string code = shippedFor(name, shipped); !code.empty()) {
            return code;
        }
    }
    return has(shipped, "en") ? "en" : "ru";
}

} // namespace platform
