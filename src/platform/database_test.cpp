#include "platform/database.h"

#include <gtest/gtest.h>

namespace kwa::platform {
namespace {

struct AddressCase {
  std::string Text;
  bool Ok;
  SqlDialect Dialect;
  std::string Target;  ///< when Ok
  std::string Shown;   ///< when Ok: the address shown; else a piece the message must hold
  std::string Secret;  ///< a text that must appear neither in Shown nor in the message
};

TEST(DatabaseAddress, ReadsTheSchemesAndMasksEveryPassword) {
  const std::vector<AddressCase> cases = {
      {"postgresql://u:p@h/db", true, SqlDialect::PostgreSQL, "postgresql://u:p@h/db",
       "postgresql://u:***@h/db", ":p@"},
      {"postgres://u:p%40x@h:5432/db?sslmode=disable", true, SqlDialect::PostgreSQL,
       "postgres://u:p%40x@h:5432/db?sslmode=disable", "postgres://u:***@h:5432/db?sslmode=disable",
       "p%40x"},
      {"postgresql://h/db?password=secret&user=u", true, SqlDialect::PostgreSQL,
       "postgresql://h/db?password=secret&user=u", "postgresql://h/db?password=***&user=u",
       "secret"},
      {"postgresql:///db?host=/tmp", true, SqlDialect::PostgreSQL, "postgresql:///db?host=/tmp",
       "postgresql:///db?host=/tmp", ""},
      {"postgresql://u@h:5432/db", true, SqlDialect::PostgreSQL, "postgresql://u@h:5432/db",
       "postgresql://u@h:5432/db", ""},
      // libpq takes a '?' or '#' before the '@' as part of the password, and an '@' too.
      {"postgresql://u:se?cret@h/db", true, SqlDialect::PostgreSQL, "postgresql://u:se?cret@h/db",
       "postgresql://u:***@h/db", "cret"},
      {"postgresql://u:se#cr@et@h/db", true, SqlDialect::PostgreSQL, "postgresql://u:se#cr@et@h/db",
       "postgresql://u:***@h/db", "cr@et"},
      {"postgresql://u:pw@h/db?sslmode=require&password=two", true, SqlDialect::PostgreSQL,
       "postgresql://u:pw@h/db?sslmode=require&password=two",
       "postgresql://u:***@h/db?sslmode=require&password=***", "two"},
      {"sqlite:relative/x.sqlite", true, SqlDialect::SQLite, "relative/x.sqlite",
       "sqlite:relative/x.sqlite", ""},
      {"sqlite:/abs/x.sqlite", true, SqlDialect::SQLite, "/abs/x.sqlite", "sqlite:/abs/x.sqlite",
       ""},
      {"sqlite:///abs/x.sqlite", true, SqlDialect::SQLite, "/abs/x.sqlite",
       "sqlite:///abs/x.sqlite", ""},
      {"sqlite:", false, SqlDialect::SQLite, "", "names no file", ""},
      {"sqlite://", false, SqlDialect::SQLite, "", "names no file", ""},
      {"mysql://u:p@h/db", false, SqlDialect::SQLite, "", "mysql://u:***@h/db", ":p@"},
      {"", false, SqlDialect::SQLite, "", "no database address", ""},
      {"history.sqlite", false, SqlDialect::SQLite, "", "sqlite:PATH", ""},
      // A slash short of an address: still no password shown.
      {"postgresql:/u:hidden@h/db", false, SqlDialect::SQLite, "", "not a database address",
       "hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto got = ParseDatabaseAddress(c.Text);
    ASSERT_EQ(got.has_value(), c.Ok) << (got ? got->Target : got.error().Message);
    if (c.Ok) {
      EXPECT_EQ(got->Dialect, c.Dialect);
      EXPECT_EQ(got->Target, c.Target);
      EXPECT_EQ(got->Shown, c.Shown);
      if (!c.Secret.empty()) {
        EXPECT_EQ(got->Shown.find(c.Secret), std::string::npos);
      }
    } else {
      EXPECT_NE(got.error().Message.find(c.Shown), std::string::npos) << got.error().Message;
      if (!c.Secret.empty()) {
        EXPECT_EQ(got.error().Message.find(c.Secret), std::string::npos) << got.error().Message;
      }
    }
  }
}

TEST(DatabaseAddress, MaskLeavesTextsWithoutAPasswordAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://h/db", "postgresql://h/db"},
      {"postgresql://[::1]:5432/db", "postgresql://[::1]:5432/db"},
      {"postgresql://u:@h/db", "postgresql://u:***@h/db"},
      {"postgresql://h/db?mypassword=x", "postgresql://h/db?mypassword=x"},
      {"host=h password=s dbname=d", "host=h password=*** dbname=d"},
      {"sqlite:/x@y:z", "sqlite:/x@y:z"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MaskPassword(in), want) << in;
}

}  // namespace
}  // namespace kwa::platform
