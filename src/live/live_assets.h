#pragma once
// The style sheet and the script every live page carries inline (the finish has no internet,
// and the server serves no files).
namespace ln40 {

const char* LiveStyleSheet();
const char* LivePageScript();

}  // namespace ln40
