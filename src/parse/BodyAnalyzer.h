#pragma once

#include <string>
#include <vector>

#include "model/MailMessage.h"
#include "model/MimePart.h"

namespace sorvane::parse {

// The whole body analysis of a parsed record: splits rawText into parts,
// collects the links of bodyText into urls (newest first), strips markup
// into workText and computes checksum, checkText and attachmentName. The
// fields it writes are cleared first, so analysing twice gives the same
// record. A checksum of 0 means no line entered it.
void AnalyzeBody(model::MailMessage& message);

// Lets go of what AnalyzeBody made that only the content tests read (parts,
// boundaries, workText, checkText) and sets analysisReleased; the checksum,
// links and attachment name stay. AnalyzeBody makes the rest again.
void ReleaseBodyAnalysis(model::MailMessage& message);

// The message's MIME parts: its own, or, when its analysis was released,
// split again from its text.
std::vector<model::MimePart> MessageParts(const model::MailMessage& message);

// Rebuilds message.parts and message.boundaries from rawText: at the
// boundary named in headerText, or as one part when there is none.
void SplitParts(model::MailMessage& message);

// Cuts `text` at every "--" + boundary and decodes each piece as a part; the
// parts go to the front of message.parts, the last piece first (nested parts
// of a piece ahead of it). True when at least one part was made.
bool SplitByBoundary(model::MailMessage& message, const std::string& text, const std::string& boundary);

// Takes the header lines off part.text into part.headers, reads the part's
// encoding, name and content type, splits a nested multipart into further
// parts at the front of message.parts, and decodes a Base64 or quoted-
// printable body into part.decoded. `part` may be an element of
// message.parts; it is complete before any nested part is inserted, after
// which references into message.parts are no longer valid.
void DecodePart(model::MailMessage& message, model::MimePart& part);

}  // namespace sorvane::parse
