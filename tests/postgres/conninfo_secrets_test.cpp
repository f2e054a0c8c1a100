// The passwords of a libpq connection text, found in each form it can be
// written in and masked in what libpq says back; the user name stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/postgres/conninfo_secrets.h"

namespace {

TEST(ConninfoSecrets, EveryFormOfThePasswordIsMaskedAndNothingElse) {
  using V = std::vector<std::string>;
  const struct {
    const char* name;
    std::string conninfo;
    V secrets;  // longest first
    std::string said, masked;
  } cases[] = {
      {"key=value", "host=h user=u password=s3cret", V{"s3cret"},
       "password authentication failed for user \"u\" with s3cret",
       "password authentication failed for user \"u\" with ***"},
      {"quoted with an escape", "user=u password='it\\'s x'", V{"'it\\'s x'", "it's x"},
       "bad \"it's x\" for \"u\"", "bad \"***\" for \"u\""},
      {"URI, percent-encoded", "postgresql://u:p%40ss@h/db", V{"p%40ss", "p@ss"},
       "cannot use p@ss or p%40ss for user \"u\"", "cannot use *** or *** for user \"u\""},
      {"URI query parameter", "postgresql://u@h/db?password=s3cret", V{"s3cret"},
       "password authentication failed for user \"u\"", "password authentication failed for user \"u\""},
      {"URI query parameter, percent-encoded", "postgresql://h/db?user=u&password=p%26w", V{"p%26w", "p&w"},
       "user \"u\": p&w", "user \"u\": ***"},
      // Texts libpq cannot read, whose passwords it does not find itself.
      {"unreadable URI, percent-encoded", "postgresql://u:p%40ss@h/db?nonsense=1", V{"p%40ss", "p@ss"},
       "p@ss, p%40ss", "***, ***"},
      // The key=value reading takes the rest of the URI too: more, not less.
      {"unreadable URI query parameter", "postgresql://h/db?password=p%26w&nonsense=1",
       V{"p%26w&nonsense=1", "p%26w", "p&w"}, "p&w, p%26w", "***, ***"},
      {"unreadable key=value", "host=h password='a b' junk", V{"'a b'", "a b"}, "near 'a b' and a b",
       "near *** and ***"},
      {"URI without a password", "postgresql://u@h/db", V{}, "for user \"u\"", "for user \"u\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const V secrets = postgres::SecretsOf(c.conninfo);
    EXPECT_EQ(secrets, c.secrets);
    EXPECT_EQ(postgres::MaskSecrets(c.said, secrets), c.masked);
  }
}

}  // namespace
