/*
 * Checks NormalizeUrl against a table of link texts and the exact canonical form expected for
 * each. In these cases the scheme and host are lower-cased, the host is cut to its last two
 * labels, a user part before "@" is dropped, a "*" redirect is followed to its target, and the
 * path loses its query and final element. Each row carries a name that is printed beside a failed
 * expectation.
 */
#include "parse/UrlNormalizer.h"

#include <gtest/gtest.h>

namespace sorvane::parse {
namespace {

TEST(NormalizeUrl, CanonicalFormsOfLinks) {
  // One row: name labels the failure, url is the input text and normal is the whole string
  // NormalizeUrl must return.
  struct Case {
    const char* name;
    const char* url;
    const char* normal;
  } cases[] = {
      {"query-and-last-element-go", "HTTP://www.Example.com/promo/page.html?id=7", "http://example.com/promo/"},
      {"same-site-other-page", "http://example.com/promo/other.html", "http://example.com/promo/"},
      {"dotted-path-cut", "http://www.a.example.com/x.y/z/page.html", "http://example.com/x/"},
      {"bare-www", "www.example.com", "http://example.com/"},
      {"host-only-with-slash", "http://mail.example.org/", "http://example.org/"},
      {"user-part-removed", "http://paypal.com@evil.example/login/x", "http://evil.example/login/"},
      {"at-after-slash-kept", "http://a.example/x@y/z", "http://a.example/x@y/"},
      {"star-redirect", "http://r.example/*http://target.example/a/b", "http://target.example/a/"},
      // Escapes are decoded after lower-casing, so their letters keep their case.
      {"percent-escapes", "http://p.example/%41%42/x", "http://p.example/AB/"},
      {"quoted-printable-escape", "http://q.example/=41b/x", "http://q.example/Ab/"},
      {"numeric-reference", "http://n.example/&#65;b/x", "http://n.example/Ab/"},
      {"nul-escape-ends-link", "http://z.example/a%00b/c", "http://z.example/a"},
      {"ampersand-cuts", "http://s.example/a&b=c/x", "http://s.example/a/"},
      {"query-on-host", "http://h.example?x=1", "http://h.example/"},
      {"query-on-long-host", "www.sub.h.example?x=1", "http://h.example/"},
      {"no-scheme-path", "www.w.example/dir/file", "http://w.example/dir/"},
      {"empty", "", ""},
      {"scheme-only", "http://", "http:///"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeUrl(c.url), c.normal) << c.name;
}

}  // namespace
}  // namespace sorvane::parse
