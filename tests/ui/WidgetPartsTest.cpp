// The window's parts that need no engine: the safe preview, the link
// question, the reply link, the command line, the tray's look and the
// new-mail sound.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QImage>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/CommandLine.h"
#include "ui/LinkQuestion.h"
#include "ui/MessagePreview.h"
#include "ui/ReplyLink.h"
#include "ui/SafeBrowser.h"
#include "ui/SoundPlayer.h"
#include "ui/TrayIcon.h"
#include "ui/WidgetTestSupport.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;

// Encodes a 4x4 red image as PNG in memory. The same real image bytes go into both the file on
// disk and the data: address, so a case that loads nothing is refused because of its address, not
// because of bad bytes.
QByteArray PngBytes() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(SafeBrowserTest, LoadsNothingButTheImagesThePageHoldsItself) {
  // The image file really exists in a temporary folder, so any address that reaches it would load
  // if the browser allowed it.
  QTemporaryDir dir;
  const QString file = dir.filePath("secret.png");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(PngBytes());
  }
  // The inline case carries the very same PNG bytes as the file, base64-encoded into a data: URL.
  const QString inline_ = "data:image/png;base64," + QString::fromLatin1(PngBytes().toBase64());
  SafeBrowser browser;
  struct Case {
    const char* name;
    QString address;
    bool loads;
  } cases[] = {
      {"a file by its address", QUrl::fromLocalFile(file).toString(), false},
      {"a file by its path", file, false},
      {"a name relative to the page", "secret.png", false},
      {"a web address", "http://127.0.0.1:9/pixel.png", false},
      {"an inline image", inline_, true},
      {"inline data of another type", "data:text/html;base64,PGI+", false},
  };
  // Each address goes straight to loadResource, the method the document calls for every image a
  // page asks for.
  for (const Case& c : cases) {
    const QVariant loaded = browser.loadResource(QTextDocument::ImageResource, QUrl(c.address));
    EXPECT_FALSE(loaded.isNull()) << c.name << ": an empty value, so the document looks no further";
    // A load counts as successful exactly when the returned bytes are non-empty; only the inline
    // image case expects that.
    EXPECT_EQ(!loaded.toByteArray().isEmpty(), c.loads) << c.name;
  }

  // The same through a page: the file's image never reaches the document.
  browser.setHtml("<p>Hi</p><img src=\"" + QUrl::fromLocalFile(file).toString() + "\"><img src=\"" + inline_ + "\">" +
                  "<link rel=stylesheet href=\"" + QUrl::fromLocalFile(file).toString() + "\">");
  // The page must be shown and given a short wait so layout runs and the document actually
  // requests its images and stylesheet.
  browser.resize(400, 300);
  browser.show();
  QTest::qWait(20);
  // The document's resource cache must hold no bytes and no usable pixmap for the file's address,
  // so the refusal reached the rendered page too.
  const QVariant fromFile = browser.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(file));
  EXPECT_TRUE(fromFile.toByteArray().isEmpty());
  EXPECT_FALSE(fromFile.canConvert<QPixmap>() && !fromFile.value<QPixmap>().isNull());
}

// Catches what the preview hands to the desktop.
class OpenedLinks : public QObject {
  Q_OBJECT
 public:
  // Every URL handed to the desktop, in the order it arrived.
  std::vector<QUrl> urls;
 public slots:
  // It must be a slot because QDesktopServices calls the handler by the method name given to
  // setUrlHandler.
  void Open(const QUrl& url) { urls.push_back(url); }
};

TEST(SafeBrowserTest, AClickedLinkOpensOnlyAfterTheUserSawTheRealAddress) {
  OpenedLinks opened;
  // https links now go to `opened` instead of a real browser; the handler is removed at the end of
  // the test.
  QDesktopServices::setUrlHandler("https", &opened, "Open");
  MessagePreview preview;
  preview.resize(500, 300);
  preview.show();
  preview.ShowMessage("<p><a href=\"https://login.example-bank.evil.test/x\">www.example-bank.com</a></p>", "");
  SafeBrowser* browser = preview.browser();
  QTextCursor inLink(browser->document());
  // Position 3 falls inside the link's text, so the centre of the cursor rectangle there is a
  // point on the link.
  inLink.setPosition(3);
  const QPoint link = browser->cursorRect(inLink).center();

  {
    // Each answerer lives in its own block, so its timer stops before the next answerer begins
    // answering boxes.
    test::BoxAnswerer no(QMessageBox::No);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(test::WaitFor([&] { return !no.boxes.empty(); }, 5s));
    // The box must show the real host in bold and also name the host that the link text claims.
    EXPECT_NE(no.boxes[0].text.indexOf("<b>login.example-bank.evil.test</b>"), -1) << no.boxes[0].text.toStdString();
    EXPECT_NE(no.boxes[0].text.indexOf("names example-bank.com"), -1) << no.boxes[0].text.toStdString();
  }
  EXPECT_TRUE(opened.urls.empty());
  {
    test::BoxAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, link);
    // The click only opens the link once the Yes answer arrives from the box, so the test polls
    // for the handler call.
    ASSERT_TRUE(test::WaitFor([&] { return !opened.urls.empty(); }, 5s));
  }
  EXPECT_EQ(opened.urls[0], QUrl("https://login.example-bank.evil.test/x"));
  QDesktopServices::unsetUrlHandler("https");
}

// A link counts as a mismatch only when its text names a host other than the link's own host.
// Plain wording such as "Click here", the same host, or a subdomain of the named host
// (mail.example.com against example.com) pass. A user part before '@', a host that only starts
// like the named one, or a non-ASCII host are flagged.
TEST(LinkQuestionTest, WarnsWhenTheTextNamesAnotherHost) {
  struct Case {
    const char* url;
    const char* text;
    bool mismatch;
  } cases[] = {
      {"https://www.example.com/a", "Click here", false},
      {"https://www.example.com/a", "www.example.com", false},
      {"https://mail.example.com/a", "example.com", false},
      {"https://example.com.evil.test/", "https://example.com/login", true},
      {"http://evil.test/", "Your account at Example.COM", true},
      {"https://www.example.com@evil.test/", "www.example.com", true},
      {"https://xn--exmple-cua.com/", "example.com", true},
  };
  for (const Case& c : cases) {
    const LinkQuestion question = AskAboutLink(QUrl(c.url), c.text);
    EXPECT_EQ(question.hostMismatch, c.mismatch) << c.url << " / " << c.text;
    // The question always shows the host in bold and in its ACE form, so a non-ASCII host appears
    // as its xn-- name and not as look-alike letters.
    EXPECT_NE(question.text.indexOf("<b>" + QString::fromLatin1(QUrl::toAce(QUrl(c.url).host())) + "</b>"), -1)
        << question.text.toStdString();
  }
  // Characters such as '<' and '>' appear percent-encoded, so the URL adds no markup to the
  // rich-text box.
  EXPECT_NE(AskAboutLink(QUrl("https://evil.test/<script>"), "x").text.indexOf("%3Cscript%3E"), -1);
  // A user part long enough to push the host out of sight is cut; the host stays.
  const LinkQuestion padded =
      AskAboutLink(QUrl("https://www.example.com" + QString(3000, 'a') + "@evil.test/" + QString(3000, 'b')),
                   "www.example.com " + QString(100000, 'x'));
  // The long user part (3000 chars) and the long link text (100000 chars) are cut. The host still
  // shows, and the whole text stays under 1500 characters.
  EXPECT_NE(padded.text.indexOf("<b>evil.test</b>"), -1);
  EXPECT_LT(padded.text.size(), 1500);
  EXPECT_TRUE(padded.hostMismatch);
  // Only some schemes may be opened: file: and javascript: are refused, while mailto: and https:
  // are allowed.
  EXPECT_FALSE(MayOpenLink(QUrl("file:///etc/passwd")));
  EXPECT_FALSE(MayOpenLink(QUrl("javascript:alert(1)")));
  EXPECT_TRUE(MayOpenLink(QUrl("mailto:ann@example.com")));
  EXPECT_TRUE(MayOpenLink(QUrl("https://example.com/")));
}

TEST(ReplyLinkTest, QuotesTheMessageAndKeepsTheSenderFromAddingRecipients) {
  // The worked example shows which bytes stay: letters and []^_` stay as they are. Space becomes
  // %20, the digits become %30 and %39, and byte 0xA0 becomes %A0.
  EXPECT_EQ(UrlEscape("Az[]^_`a z09\xA0"), "Az[]^_`a%20z%30%39%A0");
  const std::string text(1000, 'x');
  // The expected link ends after exactly kReplyQuoteLength 'x' characters. So the quoted body is
  // cut there, and the rest of it, the trailing 0xA0 included, is left out.
  const std::string link = ReplyLink("ann@example.com", "Hello there", text + "\xA0");
  EXPECT_EQ(link, "mailto:ann@example.com?subject=RE:Hello%20there&body=%0D%0A--- This is in Reply to: "
                  "-------------------------------------%0D%0A" +
                      std::string(kReplyQuoteLength, 'x'));
  // In the subject, byte 0xE9 escapes to %E9, but 0xA0 comes out as %20. This differs from what
  // UrlEscape gives for the same byte.
  EXPECT_NE(ReplyLink("a@b.example", "Caf\xE9\xA0", "").find("RE:Caf%E9%20&"), std::string::npos);
  // A query placed inside the address must not survive into the link, so it cannot add headers
  // such as bcc.
  EXPECT_EQ(ReplyLink("a@b.example?bcc=spy@evil.test", "", "").find("?bcc"), std::string::npos);
}

TEST(CommandLineTest, MinimizedInAnyCaseAnythingElseShowsTheUsage) {
  struct Case {
    QStringList parameters;
    bool minimized;
    bool usage;
  } cases[] = {
      {{}, false, false},           {{"-Minimized"}, true, false}, {{"-minimized"}, true, false},
      {{"-MINIMIZED", ""}, true, false}, {{"-bogus"}, false, true},   {{"-Minimized", "x"}, true, true},
  };
  // "-Minimized" sets minimized in any letter case, and an empty parameter is ignored. Any other
  // parameter sets showUsage, even next to -Minimized.
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.parameters);
    EXPECT_EQ(line.minimized, c.minimized) << c.parameters.join(' ').toStdString();
    EXPECT_EQ(line.showUsage, c.usage) << c.parameters.join(' ').toStdString();
  }
}

TEST(TrayLookTest, TheTipSaysNewMailOrAChecking) {
  // New mail wins the tip over checking, and newMail follows the first argument alone.
  EXPECT_EQ(LookOfTray(true, true).tip, "Sorvane - New Mail");
  EXPECT_TRUE(LookOfTray(true, false).newMail);
  EXPECT_EQ(LookOfTray(false, true).tip, "Sorvane - Checking Mail");
  const TrayLook idle = LookOfTray(false, false);
  EXPECT_FALSE(idle.newMail);
  EXPECT_EQ(idle.tip, "Sorvane");
}

// A desktop player on PATH that notes what it was given and plays until a
// stop file appears.
class FakeSoundPlayer {
 public:
  // Saves PATH so the destructor can restore it, then writes a shell script named pw-play into the
  // temporary folder. The script appends its first argument to played.txt and loops until the stop
  // file exists. Finally PATH is set to that folder alone, so the sound player can only find this
  // script.
  FakeSoundPlayer() : path_(qgetenv("PATH")) {
    const QString script = folder_.filePath("pw-play");
    QFile out(script);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // printf '%s\n' writes the argument verbatim on one line. The logged path therefore shows
    // exactly what the player received.
    out.write(("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().toUtf8() + "'\nwhile [ ! -e '" +
               stopFile().toUtf8() + "' ]; do sleep 0.05; done\n"));
    out.close();
    // The owner's execute bit is needed for the script to be started through PATH.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", folder_.path().toUtf8());
  }
  ~FakeSoundPlayer() { qputenv("PATH", path_); }

  QString log() const { return folder_.filePath("played.txt"); }
  QString stopFile() const { return folder_.filePath("stop"); }
  // Returns one entry per play, or nothing if the script has not written its log yet.
  QStringList played() const {
    QFile in(log());
    if (!in.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // Creating the empty stop file ends the script's wait loop, so the fake play finishes.
  void Stop() const { QFile(stopFile()).open(QIODevice::WriteOnly); }

 private:
  QTemporaryDir folder_;
  QByteArray path_;
};

TEST(SoundPlayerTest, PlaysThroughTheDesktopsPlayerOneSoundAtATime) {
  QTemporaryDir sounds;
  const QString sound = sounds.filePath("new mail; $(id).wav");  // handed over as one argument, no shell
  // The sound file must exist, since a missing file is refused without starting anything.
  QFile(sound).open(QIODevice::WriteOnly);
  {
    FakeSoundPlayer desktop;
    SoundPlayer player;
    EXPECT_FALSE(player.Play(sounds.filePath("missing.wav")));
    ASSERT_TRUE(player.Play(sound));
    // The script runs as a separate process, so the test polls until its log line appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.played().size() == 1; }, 5000));
    // Matching the full path with its ';' and '$(id)' shows the name arrived as a single argument,
    // unchanged.
    EXPECT_EQ(desktop.played().front(), sound);
    EXPECT_FALSE(player.Play(sound));  // the first one still plays
    desktop.Stop();
    // Play keeps returning false until the first process has ended after Stop, then starts a
    // second play.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.Play(sound); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.played().size() == 2; }, 5000));
  }
  // Without a player nothing is started.
  const QByteArray path = qgetenv("PATH");
  QTemporaryDir empty;
  // With PATH pointing at an empty folder no pw-play can be found, so Play must return false. The
  // old PATH is put back afterwards.
  qputenv("PATH", empty.path().toUtf8());
  SoundPlayer player;
  EXPECT_FALSE(player.Play(sound));
  qputenv("PATH", path);
}

}  // namespace
}  // namespace sorvane::ui

#include "WidgetPartsTest.moc"
