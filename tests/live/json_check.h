#pragma once
// A strict reader of JSON for the tests: tells whether a text is one JSON value and gives
// its parts, strings decoded, so a test can compare what a page's script would see.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ln40::testing {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  std::string text;  // a string's decoded UTF-8, a number's digits, "true"/"false"
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  const JsonValue& operator[](const std::string& key) const;
  const JsonValue& operator[](size_t index) const { return items.at(index); }
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

// Throws std::runtime_error saying where, for anything but exactly one value (white space
// around it allowed).
JsonValue ParseJson(const std::string& text);

}  // namespace ln40::testing
