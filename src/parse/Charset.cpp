/*
 * Pulls a declared character set name from header text, trying an encoded word's name first and
 * then a "charset=" parameter.
 */
#include "parse/Charset.h"

#include "common/TextUtil.h"

namespace sorvane::parse {

std::string DeclaredCharset(std::string_view text) {
  if (const size_t word = text.find("=?"); word != std::string_view::npos) {
    const size_t end = text.find('?', word + 2);
    // With no "?" after the name, the parameter search runs instead.
    if (end != std::string_view::npos) return std::string(text.substr(word + 2, end - word - 2));
  }
  const std::string lower = common::ToLower(text);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = text.substr(at + 8);
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) value.remove_prefix(1);
  const size_t end = value.find_first_of("\"'; \t\r\n");
  return std::string(value.substr(0, end));
}

}  // namespace sorvane::parse
