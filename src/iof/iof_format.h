#pragma once
// IOF XML 3.0, the data standard of the International Orienteering Federation: the names
// the reader and the writer share.
namespace ln40::iof {

constexpr const char* kNamespace = "http://www.orienteering.org/datastandard/3.0";
// The same with https, as some programs write it; read, never written (the federation's
// schema has the http form).
constexpr const char* kNamespaceHttps = "https://www.orienteering.org/datastandard/3.0";
constexpr const char* kVersion = "3.0";
// The program named as the creator of the documents it writes.
constexpr const char* kCreator = "ln40util 0.9.2";

}  // namespace ln40::iof
