// ODBC connection strings: attributes KEY=VALUE separated by semicolons, a
// value that holds ';' or '}' written in braces with '}' doubled. Reading
// one, writing a value safely, and hiding the password of one in any text
// meant for a person.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "runtime/export.h"

namespace odbc {

struct Attribute {
  std::string key;    // as written, blanks around it removed
  std::string value;  // braces and doubled '}' undone
};

// The attributes in order; a piece without '=' is kept with an empty value.
PIK_API std::vector<Attribute> ParseConnectionString(std::string_view text);

// A value written so that no character of it can end the attribute: in
// braces when it holds ';', '{' or '}' or begins or ends with a blank.
std::string QuoteValue(std::string_view value);

// "DSN={name}" for a data source by its name.
PIK_API std::string DsnConnectionString(std::string_view dsn);

// True for the keys that carry a password (PWD, PASSWORD), any letter case.
bool IsSecretKey(std::string_view key);

// `text` with the value of every password attribute replaced by "***", and
// every occurrence of the given secrets too (drivers sometimes repeat the
// connection string, or a piece of it, in their messages).
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets = {});

// The password values of a connection string, for MaskSecrets.
PIK_API std::vector<std::string> SecretsOf(std::string_view connectionString);

}  // namespace odbc
