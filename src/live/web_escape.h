#pragma once
// Texts for the live pages: every text from the tables passes through one of these before it
// reaches a page, so a runner named "<script>" is shown as those characters. Inputs are UTF-8.
#include <string>
#include <string_view>

namespace ln40 {

// & < > " ' as character references: safe in element content and in quoted attributes.
void AppendHtmlEscaped(std::string& out, std::string_view utf8);
std::string HtmlEscape(std::string_view utf8);

// A JSON string literal, quotes included. Besides what JSON requires, < > & and U+2028,
// U+2029 are written as \u escapes, so the literal is safe inside a <script> element and
// in JavaScript source. Bytes that are not valid UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, std::string_view utf8);
std::string JsonString(std::string_view utf8);

// Every byte but the unreserved ones (letters, digits, - . _ ~) as %XX: one path segment.
std::string PercentEncode(std::string_view utf8);

}  // namespace ln40
