// What makes a listing trusted: the key, its signature, the content hashes
// and the bounds on what it may ask for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>

#include "support/ScratchFolder.h"
#include "updater/ListedFilesCheck.h"
#include "updater/Sha256.h"
#include "updater/SigningKey.h"
#include "updater/TrustedKey.h"
#include "updater/UpdateLimits.h"
#include "updater/UpdaterFiles.h"

namespace sorvane::updater::test {
namespace {

using ::sorvane::test::ScratchFolder;

// One FILE line then <END>, both ending in CRLF: the listing the signature tests sign and verify.
const std::string kListing = "<FILE: \"a.dll\" 1 2 2026-01-02 03:04:05 /a.dll>\r\n<END>\r\n";

// A public key of the wrong kind, in the same PEM form.
std::string X25519PublicPem() {
  // A fresh X25519 key, made for key agreement and not for signing; only its public half is
  // written out as PEM.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"),
                                                          &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(out.get(), key.get());
  char* data = nullptr;
  long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

TEST(TrustedKeyFile, MissingOrUnusable) {
  ScratchFolder folder;
  SigningKey maker;
  // Problem is preset to the opposite value before each Read, so the test proves that Read set it.
  TrustedKey::Problem problem = TrustedKey::Problem::kUnusable;
  EXPECT_FALSE(TrustedKey::Read(folder / "Updater.key", problem));
  EXPECT_EQ(problem, TrustedKey::Problem::kMissing);

  std::string pem = maker.PublicPem();
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each of these exists but cannot serve: "too-large" starts with the real key, so size alone is
  // enough to refuse a file.
  const Case unusable[] = {
      {"empty", ""},
      {"garbage", "not a key\n"},
      {"cut-short", pem.substr(0, pem.size() / 2)},
      {"another-kind-of-key", X25519PublicPem()},
      {"too-large", pem + std::string(20000, '\n')},
  };
  for (const Case& c : unusable) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / "Updater.key", c.bytes);
    problem = TrustedKey::Problem::kMissing;
    EXPECT_FALSE(TrustedKey::Read(folder / "Updater.key", problem));
    EXPECT_EQ(problem, TrustedKey::Problem::kUnusable);
  }
  std::filesystem::remove(folder / "Updater.key");
  // A directory in place of the key file counts as unusable, not as missing.
  std::filesystem::create_directory(folder / "Updater.key");
  EXPECT_FALSE(TrustedKey::Read(folder / "Updater.key", problem));
  EXPECT_EQ(problem, TrustedKey::Problem::kUnusable);
}

TEST(TrustedKeyFile, VerifiesOnlyTheExactSignature) {
  SigningKey maker;
  SigningKey stranger;
  std::optional<TrustedKey> key = TrustedKey::FromPem(maker.PublicPem());
  ASSERT_TRUE(key);
  std::string signature = maker.Sign(kListing);
  ASSERT_EQ(signature.size(), kSignatureSize);
  EXPECT_TRUE(key->Verifies(kListing, signature));

  std::string flipped = signature;
  // One bit flipped in the signature, and one byte of the listing changed: changed[8] is the first
  // letter of "a.dll", so it reads "b.dll".
  flipped[10] ^= 0x01;
  std::string changed = kListing;
  changed[8] = 'b';
  EXPECT_FALSE(key->Verifies(kListing, flipped));
  EXPECT_FALSE(key->Verifies(changed, signature));
  // Even a trailing CRLF added to the signed bytes fails, because the exact bytes are verified.
  EXPECT_FALSE(key->Verifies(kListing + "\r\n", signature));
  EXPECT_FALSE(key->Verifies(kListing, stranger.Sign(kListing)));
  EXPECT_FALSE(key->Verifies(kListing, maker.Sign(changed)));
  EXPECT_FALSE(key->Verifies(kListing, ""));
  EXPECT_FALSE(key->Verifies(kListing, signature.substr(0, 63)));
  EXPECT_FALSE(key->Verifies(kListing, signature + "x"));
}

// The README's steps, with the openssl command: a key pair, the public half
// as Updater.key, and a signature of the listing file.
TEST(TrustedKeyFile, SignedWithTheDocumentedCommands) {
  // Skipped when no openssl command can be run.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  ScratchFolder folder;
  WriteFile(folder / "files.txt", kListing);
  // Ed25519 signs the raw message, hence -rawin; the .sig file holds the raw signature bytes,
  // which Verifies takes as they are.
  std::string commands = "cd '" + folder.path().string() +
                         "' && openssl genpkey -algorithm ed25519 -out maker.pem"
                         " && openssl pkey -in maker.pem -pubout -out Updater.key"
                         " && openssl pkeyutl -sign -rawin -inkey maker.pem -in files.txt -out files.txt.sig";
  ASSERT_EQ(std::system(commands.c_str()), 0);

  TrustedKey::Problem problem = TrustedKey::Problem::kMissing;
  std::optional<TrustedKey> key = TrustedKey::Read(folder / "Updater.key", problem);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->Verifies(kListing, ReadFile(folder / "files.txt.sig")));
}

TEST(Sha256, LowerCaseHexOfBytesAndFiles) {
  // The standard SHA-256 digests of the empty string and of "abc".
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ScratchFolder folder;
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  WriteFile(folder / "f", bytes);
  EXPECT_EQ(Sha256HexOf(folder / "f"), Sha256Hex(bytes));
  EXPECT_EQ(Sha256HexOf(folder / "missing"), std::nullopt);
}

// A record with only a name and size; `hashed` adds a well-formed placeholder hash of 64 'a'
// characters, since only its form is checked here.
UpdateFileRecord Listed(const std::string& name, std::int32_t size, bool hashed = true) {
  UpdateFileRecord record;
  record.name = name;
  record.size = size;
  if (hashed) record.sha256 = std::string(64, 'a');
  return record;
}

TEST(ListedFiles, SizesAndHashesWithinBounds) {
  EXPECT_EQ(CheckListedFiles({}), std::nullopt);
  // Both bounds are inclusive: size 0 and exactly kMaxFileSize are accepted.
  EXPECT_EQ(CheckListedFiles({Listed("empty", 0), Listed("largest", kMaxFileSize)}), std::nullopt);

  const std::string outside = " bytes. Update aborting.";
  struct Case {
    const char* name;
    UpdateFileList records;
    std::string message;
  };
  UpdateFileList tooMuch;
  // Adds records of kMaxFileSize until the running total passes kMaxListedBytes: 5 x 268435456 =
  // 1342177280, above 1073741824, though each record alone is within bounds.
  for (std::int64_t total = 0; total <= kMaxListedBytes; total += kMaxFileSize) {
    tooMuch.push_back(Listed("part" + std::to_string(tooMuch.size()), kMaxFileSize));
  }
  // Each message names the offending file, even when a valid record comes first.
  const Case refused[] = {
      {"negative-size",
       {Listed("ok", 1), Listed("a.dll", -5)},
       "Listed file 'a.dll' has the size -5, outside 0 to 268435456" + outside},
      {"size-over-the-cap",
       {Listed("a.dll", kMaxFileSize + 1)},
       "Listed file 'a.dll' has the size 268435457, outside 0 to 268435456" + outside},
      {"no-hash",
       {Listed("ok", 1), Listed("a.dll", 1, false)},
       "Listed file 'a.dll' has no valid SHA256 line. Update aborting."},
      {"total-over-the-cap", tooMuch, "The listed files add up to more than 1073741824" + outside},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckListedFiles(c.records), c.message);
  }
}

}  // namespace
}  // namespace sorvane::updater::test
