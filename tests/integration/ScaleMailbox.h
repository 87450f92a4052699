#pragma once

#include <string>

namespace sorvane::integration {

// Kinds of message in the generated mailbox, in the order of the summary.
enum class ScaleKind { kPlain, kHtmlNewsletter, kLongText, kAttachment, kJunkText, kJunkHtml, kJunkAttachment };

// Message number `index` of a large mailbox: the same text for the same index
// on every run. About three quarters are ordinary mail (short plain letters,
// HTML newsletters, some long letters and some with attachments of more than
// 500 lines, so that "TOP n 500" returns only part of them); the rest is junk
// (dictionary words, suspicious links, HTML with images, zip attachments).
// Lines end in CR LF.
std::string MakeScaleMessage(int index);
ScaleKind ScaleKindOf(int index);
const char* ScaleKindName(ScaleKind kind);

}  // namespace sorvane::integration
