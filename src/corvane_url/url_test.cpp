#include "corvane_url/url.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include <gtest/gtest.h>
#include <sys/mman.h>

namespace corvane_url {
namespace {

TEST(Url, ComponentsAreViewsOfTheSerialisation) {
  const auto url = Url::parse("  HTTPS://us%65r:pa ss@EXAMPLE.com:8443/a/./b/../c%2e/?q=1 2#fr ag\n");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://us%65r:pa%20ss@example.com:8443/a/c%2e/?q=1%202#fr%20ag");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "pa%20ss");
  EXPECT_EQ(url->host(), "example.com:8443");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->host_kind(), HostKind::Domain);
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->port_text(), "8443");
  EXPECT_EQ(url->pathname(), "/a/c%2e/");
  EXPECT_EQ(url->query(), "q=1%202");
  EXPECT_EQ(url->fragment(), "fr%20ag");
  EXPECT_EQ(url->href_without_fragment(), "https://us%65r:pa%20ss@example.com:8443/a/c%2e/?q=1%202");
  EXPECT_TRUE(url->has_credentials());
}

TEST(Url, EmptyAndAbsentQueryAndFragmentDiffer) {
  const auto with = Url::parse("http://a/?#");
  const auto without = Url::parse("http://a/");
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->href(), "http://a/?#");
  EXPECT_EQ(with->query(), "");
  EXPECT_EQ(with->fragment(), "");
  EXPECT_EQ(with->search(), "");
  EXPECT_EQ(with->hash(), "");
  EXPECT_EQ(without->query(), std::nullopt);
  EXPECT_EQ(without->fragment(), std::nullopt);
}

TEST(Url, ResolvesReferencesAgainstABase) {
  // The reference resolution examples of RFC 3986, section 5.4.
  const auto base = Url::parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"./g/.", "http://a/b/c/g/"},
      {"g/../h", "http://a/b/c/h"},
      {"\\\\other\\x", "http://other/x"},
  };
  for (const auto& [reference, expected] : cases) {
    const auto url = Url::parse(reference, &*base);
    ASSERT_TRUE(url) << reference;
    EXPECT_EQ(url->href(), expected) << reference;
  }
}

TEST(Url, FailuresNameTheirCause) {
  const std::pair<const char*, ParseError> cases[] = {
      {"no scheme", ParseError::MissingSchemeNonRelativeUrl},
      {"http://", ParseError::HostMissing},
      {"http://user@/x", ParseError::HostMissing},
      {"http://a:8o", ParseError::InvalidPort},
      {"http://a:65536", ParseError::PortOutOfRange},
      {"http://a b/", ParseError::InvalidHost},
      {"http://[::1/", ParseError::InvalidHost},
      {"http://1.2.3.256/", ParseError::InvalidHost},
      {"sc://a<b/", ParseError::InvalidHost},
  };
  for (const auto& [input, error] : cases) {
    const auto url = Url::parse(input);
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error(), error) << input;
  }
  EXPECT_EQ(to_string(ParseError::InvalidHost), "invalid host");
}

TEST(Url, OriginsAndTheirSerialisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com:443/x", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"ws://[::1]:80/", "ws://[::1]"},
      {"ftp://files.example/", "ftp://files.example"},
      {"blob:https://example.com:8443/uuid", "https://example.com:8443"},
      {"blob:data:text/plain,x", "null"},
      {"file:///etc/hosts", "null"},
      {"data:text/plain,x", "null"},
      {"sc://host/", "null"},
  };
  for (const auto& [input, origin] : cases) {
    const auto url = Url::parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->origin().serialize(), origin) << input;
  }
  const auto a = Url::parse("https://example.com/a");
  const auto b = Url::parse("https://example.com:443/b");
  const auto d = Url::parse("data:,x");
  EXPECT_EQ(a->origin(), b->origin());
  EXPECT_FALSE(d->origin() == d->origin());  // each call makes a new opaque origin
}

struct OriginCase {
  const char* label;
  Origin left;
  Origin right;
  bool equal;
};

TEST(Origin, EqualityOrderAndHashAgree) {
  const Origin opaque = Origin::opaque();
  const Origin copy = opaque;
  const Origin other = Origin::opaque();
  const auto https = [](std::string_view host, std::optional<std::uint16_t> port = std::nullopt) {
    return Origin::tuple("https", host, port);
  };
  const auto origin_of = [](std::string_view text) { return Url::parse(text)->origin(); };
  const OriginCase cases[] = {
      {"one tuple made twice", https("example.com"), https("example.com"), true},
      {"a URL's default port is no port", origin_of("https://example.com:443/a"), https("example.com"), true},
      {"blob URL and its inner URL", origin_of("blob:https://example.com/u"), https("example.com"), true},
      {"hosts differ", https("a.example"), https("b.example"), false},
      {"schemes differ", Origin::tuple("http", "example.com", {}), https("example.com"), false},
      {"ports differ", https("example.com", 8443), https("example.com"), false},
      {"an opaque origin and its copy", opaque, copy, true},
      {"two opaque origins made apart", opaque, other, false},
      {"opaque and the tuple of empty parts", opaque, Origin::tuple("", "", {}), false},
      {"one data URL asked twice", origin_of("data:,x"), origin_of("data:,x"), false},
      {"a file URL asked twice", origin_of("file:///etc/hosts"), origin_of("file:///etc/hosts"), false},
      {"blob URL of a file URL asked twice", origin_of("blob:file:///x"), origin_of("blob:file:///x"), false},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_EQ(c.right == c.left, c.equal);
    EXPECT_EQ(c.left != c.right, !c.equal);
    EXPECT_EQ(std::is_eq(c.left <=> c.right), c.equal);
    // A strict order: exactly one of the two is first when they differ.
    EXPECT_EQ((c.left < c.right) + (c.right < c.left), c.equal ? 0 : 1);
    if (c.equal) {
      EXPECT_EQ(std::hash<Origin>{}(c.left), std::hash<Origin>{}(c.right));
    }
  }
  const Origin& same = opaque;
  EXPECT_TRUE(opaque == same);
  EXPECT_TRUE(opaque.is_opaque() && copy.is_opaque() && !https("example.com").is_opaque());
  EXPECT_EQ(opaque.serialize(), "null");
  EXPECT_EQ(copy.serialize(), "null");
}

TEST(Origin, ServesAsAKeyOfOrderedAndHashedSets) {
  const Origin opaque = Origin::opaque();
  const Origin copy = opaque;
  const Origin tuple = Origin::tuple("https", "example.com", {});
  std::set<Origin> ordered;
  std::unordered_set<Origin> hashed;
  for (const char* text :
       {"https://example.com/a", "https://EXAMPLE.com:443/b", "http://example.com/", "data:,x", "data:,x"}) {
    ordered.insert(Url::parse(text)->origin());
    hashed.insert(Url::parse(text)->origin());
  }
  for (const Origin& origin : {opaque, copy}) {
    ordered.insert(origin);
    hashed.insert(origin);
  }
  // Two tuples, two opaque origins of the data URL (one per call), and the one opaque origin and its copy.
  EXPECT_EQ(ordered.size(), 5u);
  EXPECT_EQ(hashed.size(), 5u);
  for (const Origin& key : {tuple, opaque, copy}) {
    EXPECT_TRUE(ordered.contains(key)) << key.serialize();
    EXPECT_TRUE(hashed.contains(key)) << key.serialize();
  }
  EXPECT_FALSE(ordered.contains(Origin::opaque()));
  EXPECT_FALSE(hashed.contains(Origin::opaque()));
  std::map<Origin, int> visits;
  ++visits[opaque];
  ++visits[copy];
  ++visits[tuple];
  EXPECT_EQ(visits.at(opaque), 2);
  EXPECT_EQ(visits.size(), 2u);
}

TEST(Url, SettersKeepTheOffsetsInStep) {
  // After a chain of changes every getter must still agree with a fresh parse of the serialisation.
  auto url = Url::parse("http://example.com/p?q#f");
  ASSERT_TRUE(url);
  url->set_username("us er");
  url->set_password("pw");
  url->set_port("8080");
  url->set_hostname("EXAMPLE.org");
  url->set_pathname("/a/../b c");
  url->set_search("x=1");
  url->set_hash("");
  url->set_protocol("https");
  url->set_password("");
  EXPECT_EQ(url->href(), "https://us%20er@example.org:8080/b%20c?x=1");
  const auto again = Url::parse(url->href());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->username(), url->username());
  EXPECT_EQ(again->password(), url->password());
  EXPECT_EQ(again->host(), url->host());
  EXPECT_EQ(again->port(), url->port());
  EXPECT_EQ(again->pathname(), url->pathname());
  EXPECT_EQ(again->search(), url->search());
  EXPECT_EQ(again->hash(), url->hash());
  url->set_port("443");
  EXPECT_EQ(url->href(), "https://us%20er@example.org/b%20c?x=1");
  EXPECT_FALSE(url->set_href("not a url"));
  EXPECT_EQ(url->href(), "https://us%20er@example.org/b%20c?x=1");
}

TEST(Url, TextThatIsNotUtf8IsReadAsReplacementCharacters) {
  const auto url = Url::parse(std::string_view("http://a/\xff?\xc3#\xed\xa0\x80", 16));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://a/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

TEST(Url, RefusesTextsThatCouldOverflowItsOffsets) {
  // A mapping of fresh pages: only the first and the last are touched, so the test stays fast.
  const std::size_t size = kMaxInputBytes + 1;
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  char* bytes = static_cast<char*>(pages);
  bytes[0] = 'a';
  bytes[size - 1] = 'a';
  const std::string_view huge(bytes, size);
  const auto url = Url::parse(huge);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), ParseError::InputTooLong);
  auto small = Url::parse("http://a/");
  small->set_pathname(huge);
  EXPECT_EQ(small->pathname(), "/");
  munmap(pages, size);
}

TEST(Url, LongUrlsParse) {
  std::string long_path = "https://example.com/";
  long_path.append(200000, 'x');
  long_path.append("?q#f");
  const auto url = Url::parse(long_path);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname().size(), 200001u);
  EXPECT_EQ(url->query(), "q");
  EXPECT_EQ(url->fragment(), "f");
}

// Random texts built from the characters the parser treats specially: whatever parses must serialise to a
// text that parses to itself, and any setter applied to it must leave a URL with the same property.
TEST(Url, RandomTextsSerialiseStably) {
  static constexpr std::string_view kAlphabet[] = {"a",
                                                   "Z",
                                                   "0",
                                                   "9",
                                                   ".",
                                                   "..",
                                                   "/",
                                                   "\\",
                                                   ":",
                                                   "@",
                                                   "?",
                                                   "#",
                                                   "[",
                                                   "]",
                                                   "%",
                                                   "%2e",
                                                   "%41",
                                                   " ",
                                                   "\t",
                                                   "|",
                                                   "http:",
                                                   "https://",
                                                   "file:",
                                                   "sc:",
                                                   "//",
                                                   "x.com",
                                                   "127.0.0.1",
                                                   "[::1]",
                                                   "0x7f",
                                                   "\xc3\xa9",
                                                   "\xe2\x80\xa0",
                                                   "\xff",
                                                   "C:",
                                                   "~",
                                                   "'",
                                                   "<",
                                                   "^",
                                                   "xn--"};
  std::mt19937_64 rng(1234);
  const auto base = Url::parse("http://example.com/a/b?c#d");
  const auto random_text = [&] {
    std::string s;
    const std::size_t parts = rng() % 12;
    for (std::size_t i = 0; i < parts; ++i) s.append(kAlphabet[rng() % std::size(kAlphabet)]);
    return s;
  };
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string input = random_text();
    auto url = Url::parse(input, i % 2 == 0 ? &*base : nullptr);
    if (!url) continue;
    ++parsed;
    const std::string value = random_text();
    switch (rng() % 10) {
      case 0:
        url->set_protocol(value);
        break;
      case 1:
        url->set_username(value);
        break;
      case 2:
        url->set_password(value);
        break;
      case 3:
        url->set_host(value);
        break;
      case 4:
        url->set_hostname(value);
        break;
      case 5:
        url->set_port(value);
        break;
      case 6:
        url->set_pathname(value);
        break;
      case 7:
        url->set_search(value);
        break;
      case 8:
        url->set_hash(value);
        break;
      default:
        break;
    }
    const auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << "input \"" << input << "\" value \"" << value << "\" gave " << url->href();
    EXPECT_EQ(again->href(), url->href()) << input;
    EXPECT_EQ(again->pathname(), url->pathname()) << input;
    EXPECT_EQ(again->host(), url->host()) << input;
    EXPECT_EQ(again->search(), url->search()) << input;
  }
  EXPECT_GT(parsed, 5000);
}

}  // namespace
}  // namespace corvane_url
