/*
 * Drives LineSocket through RecordingSocket, a subclass over a ScriptedTransport that feeds it
 * server bytes. Each receive event reads into the socket's buffer and calls AssembleLine until no
 * complete line remains. ProcessLine then records the line, whether it was cut, and its tokens.
 * The remaining tests cover the read size, the line length cap, tokenizing, and sending in pieces
 * that wait for write events. They also cover how send errors and Disconnect leave the pending
 * output and event mask.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LineSocket.h"
#include "common/SocketError.h"
#include "support/ScriptedTransport.h"

namespace sorvane::common {
namespace {

using test::ScriptedTransport;

// A line socket that reads like the protocol clients do and records lines.
class RecordingSocket : public LineSocket {
 public:
  // The socket owns the transport. The optional out pointer gives the test a raw view of it, which
  // is valid only while the socket lives.
  explicit RecordingSocket(Delimiters delimiters, ScriptedTransport** transportOut = nullptr)
      : LineSocket(MakeTransport(transportOut), delimiters) {}

  // Records every assembled line. A line that lost bytes on the way in is also copied to cutLines,
  // and its tokens are collected up to tokenCount.
  void ProcessLine() override {
    lines.push_back(currentLine());
    if (lineCut()) cutLines.push_back(currentLine());
    std::vector<std::string> tokens;
    for (int i = 0; i < tokenCount(); ++i) tokens.push_back(token(i));
    tokenLists.push_back(tokens);
  }
  void OnConnect(int) override {}
  void OnClose(int) override {}
  void OnSecured(int) override {}
  // Reads at most kReadSize bytes, and a zero or negative count assembles nothing. AssembleLine
  // moves position through the buffer, so the loop ends once only a partial line is left, which
  // waits for the next read.
  void OnReceive(int) override {
    int count = transport().Receive(receiveBuffer_.data(), kReadSize);
    if (count <= 0) return;
    int position = 0;
    while (AssembleLine(receiveBuffer_.data(), count, position)) ProcessLine();
  }

  std::vector<std::string> lines;
  std::vector<std::string> cutLines;  // lines that lost bytes on the way in
  std::vector<std::vector<std::string>> tokenLists;

 private:
  // Static because it runs in the base-class initializer, before this object's members exist.
  static std::unique_ptr<Transport> MakeTransport(ScriptedTransport** out) {
    auto transport = std::make_unique<ScriptedTransport>();
    if (out) *out = transport.get();
    return transport;
  }
};

struct AssemblyCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
  std::vector<std::string> cutLines = {};
};

class LineAssembly : public ::testing::TestWithParam<AssemblyCase> {};

// Each input is replayed with several read chunk sizes, so a line split across reads must come out
// exactly as when it is read whole.
TEST_P(LineAssembly, SameLinesWhateverTheReadSizes) {
  const AssemblyCase& c = GetParam();
  for (size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{7}}) {
    ScriptedTransport* transport = nullptr;
    RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
    transport->SetReadChunk(chunk);
    transport->ServerSends(c.input);
    EXPECT_EQ(socket.lines, c.lines) << "read size " << chunk;
    EXPECT_EQ(socket.cutLines, c.cutLines) << "read size " << chunk;
  }
}

// In the NUL case the explicit length of 14 keeps the bytes after the NUL. The line stops at
// "abc", has no LF and is marked cut, while "next\n" comes through intact.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineAssembly,
    ::testing::Values(AssemblyCase{"crlf-lines", "+OK ready\r\nsecond\r\n", {"+OK ready\r\n", "second\r\n"}},
                      AssemblyCase{"bare-lf-and-cr-kept", "a\nb\rc\n", {"a\n", "b\rc\n"}},
                      AssemblyCase{"partial-line-waits", "done\r\nnot yet", {"done\r\n"}},
                      AssemblyCase{"empty-line", "\r\n\n", {"\r\n", "\n"}},
                      AssemblyCase{"nul-ends-the-text", std::string("abc\0def\r\nnext\n", 14), {"abc", "next\n"}, {"abc"}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so hyphens are replaced.
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// Each read asks for 20479 bytes, one less than the buffer. Even so, the 50000-byte line still
// arrives whole as 50001 bytes across several reads.
TEST(LineSocket, ReadsAtMostOneBufferLessOne) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  transport->ServerSends(std::string(50000, 'x') + "\n");
  EXPECT_EQ(transport->largestReadAsked, 20479);
  ASSERT_EQ(socket.lines.size(), 1u);
  EXPECT_EQ(socket.lines[0].size(), 50001u);
}

// A 3 MiB line keeps kMaxLineLength bytes plus its LF and is reported as cut. The following line
// is unaffected.
TEST(LineSocket, OverlongLineIsCappedAndTheNextLineIsIntact) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  transport->ServerSends(std::string(3 * 1024 * 1024, 'y') + "\r\n+OK after\r\n");
  ASSERT_EQ(socket.lines.size(), 2u);
  EXPECT_EQ(socket.lines[0].size(), LineSocket::kMaxLineLength + 1);  // the kept bytes and the LF
  EXPECT_EQ(socket.lines[1], "+OK after\r\n");
  EXPECT_EQ(socket.cutLines, std::vector<std::string>{socket.lines[0]});
}

// The boundary case: kMaxLineLength bytes plus an LF is kept whole and not counted as cut.
TEST(LineSocket, LineOfExactlyTheCapIsWhole) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  transport->ServerSends(std::string(LineSocket::kMaxLineLength, 'z') + "\n");
  ASSERT_EQ(socket.lines.size(), 1u);
  EXPECT_EQ(socket.lines[0].size(), LineSocket::kMaxLineLength + 1);
  EXPECT_TRUE(socket.cutLines.empty());
}

struct TokenCase {
  const char* line;
  LineSocket::Delimiters delimiters;
  std::vector<std::string> tokens;
};

// Runs of spaces produce no empty tokens, an empty line produces none, and words past the fifth
// are dropped. Each delimiter mode is checked separately.
TEST(LineSocket, SplitsAtMostFiveTokens) {
  const TokenCase cases[] = {
      {"+OK 3 uid-3\r\n", LineSocket::Delimiters::Space, {"+OK", "3", "uid-3"}},
      {"  padded   line  \r\n", LineSocket::Delimiters::Space, {"padded", "line"}},
      {"a b c d e f g\r\n", LineSocket::Delimiters::Space, {"a", "b", "c", "d", "e"}},
      {"\r\n", LineSocket::Delimiters::Space, {}},
      {"250-SIZE 1000\r\n", LineSocket::Delimiters::SpaceOrHyphen, {"250", "", "", "", ""}},
      {"250 OK\r\n", LineSocket::Delimiters::SpaceOrHyphen, {"250", "OK"}},
      {"-leading\r\n", LineSocket::Delimiters::SpaceOrHyphen, {"", "", "", "", ""}},
  };
  for (const TokenCase& c : cases) {
    ScriptedTransport* transport = nullptr;
    RecordingSocket socket(c.delimiters, &transport);
    transport->ServerSends(c.line);
    ASSERT_EQ(socket.tokenLists.size(), 1u) << c.line;
    EXPECT_EQ(socket.tokenLists[0], c.tokens) << c.line;
  }
}

// The comparison ignores case but must match the whole token, so "+OKAY" does not match "+ok".
TEST(LineSocket, FirstTokenIgnoresCase) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  transport->ServerSends("+ok fine\r\n");
  EXPECT_TRUE(socket.FirstTokenIs("+OK"));
  EXPECT_FALSE(socket.FirstTokenIs("+OKAY"));
}

// SendLine sends the first 20480-byte piece at once, and the rest goes out only as write events
// arrive during TakeWritten. For 50000 bytes that is 20480 + 20480 + 9040.
TEST(LineSocket, SendsInPiecesAndWaitsForWriteEvents) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  std::string big(50000, 'z');
  socket.SendLine(big);
  // One piece per write event, never more than 20480 bytes.
  EXPECT_EQ(transport->sendSizes, (std::vector<int>{20480}));
  EXPECT_EQ(transport->TakeWritten(), big);
  EXPECT_EQ(transport->sendSizes, (std::vector<int>{20480, 20480, 9040}));
  EXPECT_TRUE(socket.pendingOutput().empty());
}

// On kWouldBlock the whole line stays pending and write events are requested. The next OnSend then
// delivers it.
TEST(LineSocket, WouldBlockKeepsOutputForTheNextWriteEvent) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  transport->FailNextSend(socket_error::kWouldBlock);
  socket.SendLine("USER x\r\n");
  EXPECT_EQ(socket.pendingOutput(), "USER x\r\n");
  EXPECT_TRUE(transport->eventMask & kEventWrite);
  socket.OnSend(0);
  EXPECT_EQ(transport->TakeWritten(), "USER x\r\n");
}

// With nothing pending the mask is read and close only. EPIPE keeps the line pending but requests
// no write events, so nothing retries it.
TEST(LineSocket, OtherSendErrorsStopQuietlyWithOutputKept) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  socket.FlushOutput();  // nothing pending: read and close events only
  EXPECT_EQ(transport->eventMask, kEventRead | kEventClose);
  transport->FailNextSend(EPIPE);
  socket.SendLine("QUIT\r\n");
  EXPECT_EQ(socket.pendingOutput(), "QUIT\r\n");
  EXPECT_EQ(transport->eventMask, kEventRead | kEventClose);
}

// After Disconnect the transport is closed and SendLine sends nothing. AssembleLine also refuses
// new bytes and leaves position at 0.
TEST(LineSocket, NothingIsSentOrAssembledAfterDisconnect) {
  ScriptedTransport* transport = nullptr;
  RecordingSocket socket(LineSocket::Delimiters::Space, &transport);
  socket.Disconnect();
  socket.SendLine("QUIT\r\n");
  EXPECT_TRUE(transport->closed);
  EXPECT_TRUE(transport->sendSizes.empty());
  EXPECT_FALSE(socket.isActive());
  char bytes[] = "late\r\n";
  int position = 0;
  EXPECT_FALSE(socket.AssembleLine(bytes, 6, position));
  EXPECT_EQ(position, 0);
}

}  // namespace
}  // namespace sorvane::common
