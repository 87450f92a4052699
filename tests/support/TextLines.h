#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

// The text with every line end (CR LF, bare LF, bare CR) made CR LF, and
// one after the last line when it has none.
std::string WithCrLf(std::string_view text);

// Lines split at LF, each split into its tab-separated fields.
std::vector<std::vector<std::string>> TabRows(const std::string& text);

// The control bytes in `text` other than TAB and LF (what a tab-separated
// listing may hold), each as "\xHH"; empty when there are none.
std::vector<std::string> RawControls(const std::string& text);

}  // namespace sorvane::test
