// Suppression comments: "% zop-lint: ignore [RULE-ID ...]".
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "intake/intake.hpp"
#include "report/report.hpp"

namespace zop {

// file path -> (1-based line -> upper-case rule ids and/or "*").
using SuppressionIndex = std::map<std::string, std::map<uint32_t, std::set<std::string>>>;

SuppressionIndex build_index(const ParsedDocument& doc);
std::map<uint32_t, std::set<std::string>> directive_lines(std::string_view text);
std::set<std::string> parse_directive_args(std::string_view args);
bool is_suppressed(const SuppressionIndex& index, const Violation& v);

}  // namespace zop
