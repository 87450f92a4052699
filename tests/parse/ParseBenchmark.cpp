// Throughput of the whole parse of one message (headers, body analysis and
// the HTML-to-text step the content tests run on every part) for messages of
// 10 KB, 100 KB and 1 MB. Cost must grow linearly: see the BigO line. Two
// more cases parse a whole 10 MB message with a large attachment, and a
// message whose every part names the next boundary three times over; run
// one alone (--benchmark_filter) to read its peak memory as well.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "parse/BodyAnalyzer.h"
#include "parse/Decoders.h"
#include "parse/HeaderParser.h"
#include "parse/HtmlToText.h"

namespace {

using namespace sorvane;

const char* const kHeader =
    "Received: from out.bulk.example (out.bulk.example [198.51.100.200])\r\n"
    "\tby mx.example.org with ESMTP id 1A2B; Sat, 8 Mar 2025 06:00:00 +0000\r\n"
    "Received: from sender.example ([192.0.2.7]) by out.bulk.example\r\n"
    "From: \"Mega Savings\" <promo@bulk.example>\r\n"
    "To: dana@example.org\r\n"
    "Subject: =?iso-8859-1?Q?Last_chance_=E0_90=25_off?=\r\n"
    "Date: Sat, 8 Mar 2025 06:00:00 +0000\r\n"
    "Message-ID: <bench@bulk.example>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"----=_Part_17\"\r\n";

// A message of about `size` bytes: a text part and an HTML part with tags,
// links and images, each half of the body.
std::string Body(size_t size) {
  std::string text = "------=_Part_17\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
  std::string html =
      "------=_Part_17\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
      "<html><head><title>Offers</title><style>p { color: red }</style></head><body>\r\n";
  for (int i = 0; text.size() + html.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "Paragraph " + n + ": the best prices on everything, see http://www.shop.example/item/" + n +
            " for details and more.\r\n";
    html += "<p>Paragraph <b>" + n + "</b>: the best <i>prices</i> on <a href=\"http://click.example/r?u=" + n +
            "\">everything</a>.<img src=\"http://img.example/" + n + ".gif\" width=1></p>\r\n";
  }
  return text + html + "</body></html>\r\n------=_Part_17--\r\n";
}

// Parses `raw` (header, blank line, body) as the message window does with a
// message fetched whole.
void ParseWhole(benchmark::State& state, const std::string& header, const std::string& body) {
  const std::string raw = header + "\r\n" + body;
  for (auto _ : state) {
    model::MailMessage message;
    message.headerText = header;
    message.bodyText = body;
    message.rawText = raw;
    message.hasHeaders = 1;
    parse::ParseHeaders(message);
    parse::AnalyzeBody(message);
    bool image = false;
    for (const model::MimePart& part : message.parts) image |= parse::HtmlToText(part.text).imageFound;
    benchmark::DoNotOptimize(image);
    benchmark::DoNotOptimize(message.checksum);
    state.counters["parts"] = static_cast<double>(message.parts.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
  state.SetComplexityN(static_cast<int64_t>(raw.size()));
}

void BM_ParseMessage(benchmark::State& state) { ParseWhole(state, kHeader, Body(static_cast<size_t>(state.range(0)))); }

BENCHMARK(BM_ParseMessage)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Complexity(benchmark::oN);

// About 10 MB: a text and a long HTML part in multipart/alternative, and a
// Base64 attachment of 5.5 MB of binary data, all in multipart/mixed.
void BM_ParseLargeMessage(benchmark::State& state) {
  const std::string header =
      "From: \"Sales\" <sales@shop.example>\r\nTo: dana@example.org\r\nSubject: Quarterly report\r\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\r\n";
  std::string body = "--outer\r\nContent-Type: multipart/alternative; boundary=\"----=_Part_17\"\r\n\r\n" +
                     Body(3 << 20) +
                     "\r\n--outer\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\n";
  uint32_t seed = 1;
  for (int line = 0; line < 5500000 / 57; ++line) {
    std::string bytes;
    for (int i = 0; i < 57; ++i) bytes += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    body += parse::EncodeBase64(bytes) + "\r\n";
  }
  body += "--outer--\r\n";
  ParseWhole(state, header, body);
}

BENCHMARK(BM_ParseLargeMessage)->Unit(benchmark::kMillisecond);

// 16 nested parts, each naming the next level's boundary on three lines.
void BM_ParseNestedBoundaryLines(benchmark::State& state) {
  std::string body;
  auto name = [](int level) { return "n" + std::to_string(level) + "x"; };
  for (int level = 0; level < 16; ++level) {
    body += "--" + name(level) + "\r\n";
    for (int line = 0; line < 3; ++line) body += "boundary=" + name(level + 1) + "\r\n";
    body += "\r\n";
  }
  body += "--" + name(16) + "\r\nx\r\n";
  ParseWhole(state, "Content-Type: multipart/mixed; boundary=n0x\r\n", body);
}

BENCHMARK(BM_ParseNestedBoundaryLines);

}  // namespace

BENCHMARK_MAIN();
