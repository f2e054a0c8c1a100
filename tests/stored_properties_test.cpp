// The type library's description (library/pik.idl) against the stored
// property table and the other dispatch ids (library/dispids.h): a stored
// property added, renamed or renumbered in one place but not the others
// fails here, on Linux, before any Windows build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "control/stored_properties.h"

namespace pik_test {
namespace {

// The first parent_path drops the file name and the second drops "tests", which leaves the root.
// This relies on the path the compiler was given still being valid when the test runs.
const std::filesystem::path kSourceRoot = std::filesystem::path(__FILE__).parent_path().parent_path();

// Gives an empty string when the file cannot be opened; SetUp turns that into a failure that names
// the file.
std::string ReadSource(const char* relative) {
  std::ifstream in(kSourceRoot / relative, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A property with a getter and a setter appears as two of these, with the same name and different
// kinds.
struct Member {
  std::string name;
  std::uint32_t id;
  std::string kind;  // "propget", "propput" or "" for a method
  std::string type;  // a property's value type as the idl writes it
};

// Returns the text between the two marks without the marks themselves, or an empty string if
// either is missing. The end mark is looked for only after the start mark, so an earlier "};" does
// no harm.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(to, a + from.size());
  return b == std::string::npos ? std::string() : text.substr(a + from.size(), b - a - from.size());
}

// The members of the interface `_PIK`, in the order the idl declares them.
std::vector<Member> PikMembers(const std::string& idl) {
  const std::string body = Between(idl, "interface _PIK : IDispatch", "};");
  // The groups are id, kind, name and parameter list. A member with an attribute in any other
  // place or form does not match and is skipped silently, which the count in SetUp then catches.
  static const std::regex member(
      R"(\[id\((0x[0-9A-Fa-f]+)\)(?:,\s*(propget|propput))?(?:,\s*helpstring\("[^"]*"\))?\]\s*HRESULT\s+(\w+)\s*\(([^)]*)\))");
  // Anchored at the end, so it takes the last parameter: "[out, retval] BSTR* value" gives BSTR.
  static const std::regex param(R"(\[[^\]]*\]\s*(\w+)\s*\*?\s*\w+\s*$)");
  std::vector<Member> out;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    // Ids are kept unsigned because the hex text of a negative one, such as 0xFFFFFFFF for -1,
    // does not fit a signed 32-bit number.
    Member x{m[3], static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)), m[2], ""};
    std::smatch p;
    const std::string params = m[4];
    if (!x.kind.empty() && std::regex_search(params, p, param)) x.type = p[1];
    out.push_back(x);
  }
  return out;
}

// The ids that library/dispids.h writes down itself.
std::map<std::string, std::uint32_t> HeaderIds(const std::string& header) {
  // The leading k is cut from each name so that it can match the idl's: an entry "kName = 0x10"
  // gives Name with 16. Entries without a hex literal are left out.
  const std::string body = Between(header, "enum : DISPID {", "};");
  static const std::regex entry(R"(k(\w+)\s*=\s*(0x[0-9A-Fa-f]+))");
  std::map<std::string, std::uint32_t> out;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 16));
  return out;
}

std::string IdlType(control::StoredType t) { return t == control::StoredType::kText ? "BSTR" : "short"; }

class TypeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string idl = ReadSource("library/pik.idl");
    const std::string header = ReadSource("library/dispids.h");
    ASSERT_FALSE(idl.empty()) << "library/pik.idl not found under " << kSourceRoot;
    ASSERT_FALSE(header.empty()) << "library/dispids.h not found under " << kSourceRoot;
    members = PikMembers(idl);
    headerIds = HeaderIds(header);
    // The parse itself: _PIK's sixteen members, the six ids of the header.
    ASSERT_EQ(members.size(), 16u);
    // Exact counts matter because the tests loop over these lists, and a member the parser missed
    // would simply go unchecked. Adding a member or an id means changing the number here too.
    ASSERT_EQ(headerIds.size(), 6u);
  }

  // The kind is needed because getter and setter share a name. The pointer refers into members, so
  // it holds only while that vector is unchanged.
  const Member* Find(std::string_view name, std::string_view kind) const {
    for (const Member& m : members)
      if (m.name == name && m.kind == kind) return &m;
    return nullptr;
  }

  std::vector<Member> members;
  std::map<std::string, std::uint32_t> headerIds;
};

TEST_F(TypeLibrary, EveryStoredPropertyHasAGetterAndASetterOfItsIdAndType) {
  for (const control::StoredProperty& p : control::kStoredProperties) {
    SCOPED_TRACE(std::string(p.name));
    for (const char* kind : {"propget", "propput"}) {
      const Member* m = Find(p.name, kind);
      if (!m) {
        ADD_FAILURE() << "no " << kind << " in pik.idl";
        // Goes on to the next kind, so one run reports every missing accessor and m is not used
        // while null.
        continue;
      }
      EXPECT_EQ(m->id, static_cast<std::uint32_t>(p.dispId)) << kind;
      EXPECT_EQ(m->type, IdlType(p.type)) << kind;
    }
  }
}

TEST_F(TypeLibrary, TheHeadersIdsAreTheIdlsAndNoStoredPropertysOwn) {
  for (const auto& [name, id] : headerIds) {
    SCOPED_TRACE(name);
    EXPECT_EQ(control::FindStored(name), nullptr) << "written twice: in the table and in dispids.h";
    bool found = false;
    for (const Member& m : members) {
      // The loop does not stop at the first match, since a getter and a setter of the same name
      // must both carry the id.
      if (m.name != name) continue;
      found = true;
      EXPECT_EQ(m.id, id);
    }
    EXPECT_TRUE(found) << "not a member of _PIK";
  }
}

// The other two tests start from the table and the header; this one starts from the idl, and so
// finds a member that was added there alone.
TEST_F(TypeLibrary, EveryMemberOfTheIdlIsTheTablesOrTheHeaders) {
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    const bool stored = control::FindStored(m.name) != nullptr;
    const bool listed = headerIds.count(m.name) != 0;
    EXPECT_TRUE(stored || listed) << "pik.idl has a member that neither the table nor dispids.h knows";
    if (stored) {
      EXPECT_FALSE(m.kind.empty()) << "a stored property declared as a method";
    }
  }
}

}  // namespace
}  // namespace pik_test
