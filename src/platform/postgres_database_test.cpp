#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "free_port.h"
#include "platform/database.h"
#include "postgres_server.h"

namespace kwa::platform {
namespace {

Result<std::unique_ptr<Database>> Open(const std::string& text, OpenOptions options = {}) {
  auto address = ParseDatabaseAddress(text);
  if (!address) return std::unexpected(address.error());
  return OpenDatabase(*address, options);
}

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

/// One real server for the whole suite (a cluster takes seconds to make); each test has a
/// connection of its own and the tables it makes.
class PostgresDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new kwa::testing::PostgresServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!server_->Missing().empty()) GTEST_SKIP() << server_->Missing();
    ASSERT_TRUE(server_->Running()) << server_->Failure();
    auto db = Open(server_->Address());
    ASSERT_TRUE(db) << db.error().Message;
    db_ = std::move(*db);
  }

  /// The single value of a one-row, one-column query.
  SqlValue One(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto rows = db_->Query(sql, params);
    EXPECT_TRUE(rows) << sql << ": " << rows.error().Message;
    if (!rows || rows->size() != 1 || rows->front().size() != 1) {
      ADD_FAILURE() << sql << ": not one value";
      return {};
    }
    return rows->front().front();
  }

  std::string Prefix() const { return "PostgreSQL at " + server_->Address() + ": "; }

  static kwa::testing::PostgresServer* server_;
  std::unique_ptr<Database> db_;
};

kwa::testing::PostgresServer* PostgresDatabaseTest::server_ = nullptr;

TEST_F(PostgresDatabaseTest, EveryValueRoundTrips) {
  EXPECT_EQ(db_->Dialect(), SqlDialect::PostgreSQL);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<SqlValue> values = {
      SqlValue{},
      int64_t{0},
      int64_t{-1},
      std::numeric_limits<int64_t>::max(),
      std::numeric_limits<int64_t>::min(),
      0.1,
      1.0 / 3.0,
      -1e300,
      5e-324,  // the smallest denormal: needs all its digits
      123456789.123456789,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::string(""),
      std::string("it's \"quoted\" -- not a comment ? /* nor this */ $1"),
      std::string("é € 😀 \\ backslash"),
      Blob{""},
      Blob{std::string("a\0b\xff", 4)},
      Blob{AllBytes()},
  };
  // Through "SELECT ?": every kind comes back as the same kind and value.
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    EXPECT_EQ(One("SELECT ?", {values[i]}), values[i]);
  }
  const auto back = One("SELECT ?", {nan});
  ASSERT_TRUE(std::holds_alternative<double>(back));
  EXPECT_TRUE(std::isnan(std::get<double>(back)));

  // Through a table of each column type: stored and read back whole.
  ASSERT_TRUE(db_->ExecScript(
      "CREATE TABLE kinds (id SERIAL PRIMARY KEY, i BIGINT, d DOUBLE PRECISION, t TEXT, "
      "b BYTEA);"));
  const std::vector<SqlRow> rows = {
      {std::numeric_limits<int64_t>::max(), 0.1, std::string("it's ?"), Blob{AllBytes()}},
      {std::numeric_limits<int64_t>::min(), -1e300, std::string(""), Blob{""}},
      {SqlValue{}, SqlValue{}, SqlValue{}, SqlValue{}},
      {int64_t{7}, int64_t{7}, std::string("x"), Blob{std::string(1, '\0')}},
  };
  for (const auto& row : rows) {
    const auto ok = db_->Exec("INSERT INTO kinds (i, d, t, b) VALUES (?, ?, ?, ?)", row);
    ASSERT_TRUE(ok) << ok.error().Message;
  }
  auto got = db_->Query("SELECT i, d, t, b FROM kinds ORDER BY id");
  ASSERT_TRUE(got) << got.error().Message;
  ASSERT_EQ(got->size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    SqlRow want = rows[r];
    if (r == 3) want[1] = 7.0;  // a whole number stored in a real column reads as a real one
    EXPECT_EQ((*got)[r], want) << "row " << r;
  }
  // A '?' inside a literal, a quoted name or a comment is text, not a parameter.
  auto mixed = db_->Query("SELECT 'a?b' AS \"why?\", ? -- really?\n, E'it\\'s ?', ?",
                          {int64_t{5}, std::string("six")});
  ASSERT_TRUE(mixed) << mixed.error().Message;
  EXPECT_EQ(mixed->at(0),
            (SqlRow{std::string("a?b"), int64_t{5}, std::string("it's ?"), std::string("six")}));
  // A parameter is never read as SQL.
  EXPECT_EQ(One("SELECT count(*) FROM kinds WHERE t = ?", {std::string("x' OR '1'='1")}),
            SqlValue{int64_t{0}});
}

TEST_F(PostgresDatabaseTest, ColumnsAreTypedByTheirType) {
  auto rows = db_->Query(
      "SELECT 1::int2, 2::int4, 3::int8, 1.5::float4, 2.5::float8, 3.25::numeric, true, false, "
      "'x'::text, 'y'::varchar(3), '\\x00ff'::bytea, NULL::int4, NULL::bytea, "
      "'2024-01-31'::date, '{\"a\": 1}'::jsonb, 42::oid, count(*), avg(2), "
      "12345678901234567890.5::numeric");
  ASSERT_TRUE(rows) << rows.error().Message;
  ASSERT_EQ(rows->size(), 1u);
  const SqlRow want = {int64_t{1},
                       int64_t{2},
                       int64_t{3},
                       1.5,
                       2.5,
                       3.25,
                       int64_t{1},
                       int64_t{0},
                       std::string("x"),
                       std::string("y"),
                       Blob{std::string("\0\xff", 2)},
                       SqlValue{},
                       SqlValue{},
                       std::string("2024-01-31"),
                       std::string("{\"a\": 1}"),
                       int64_t{42},
                       int64_t{1},
                       2.0,
                       12345678901234567890.5};
  EXPECT_EQ(rows->front(), want);
  // Statements that return no rows give an empty list.
  auto none = db_->Query("SELECT 1 WHERE false");
  ASSERT_TRUE(none) << none.error().Message;
  EXPECT_TRUE(none->empty());
}

TEST_F(PostgresDatabaseTest, ExecManyWritesEveryRowOrNoneInATransaction) {
  ASSERT_TRUE(db_->ExecScript(
      "CREATE TABLE many (id BIGINT PRIMARY KEY, score DOUBLE PRECISION, name TEXT, raw BYTEA);"
      "CREATE TABLE other (x INT);"));
  EXPECT_TRUE(db_->ExecMany("INSERT INTO many (id) VALUES (?)", {}));
  // More rows than one batch; the first row's NULLs and a column of whole and real numbers.
  std::vector<std::vector<SqlValue>> rows;
  rows.push_back({int64_t{0}, SqlValue{}, SqlValue{}, SqlValue{}});
  for (int64_t i = 1; i < 1000; ++i) {
    rows.push_back({i, i % 2 == 0 ? SqlValue{i} : SqlValue{i + 0.5},
                    std::string("page ?") + std::to_string(i), Blob{std::string(1, char(i))}});
  }
  ASSERT_TRUE(db_->Begin());
  const auto wrote = db_->ExecMany("INSERT INTO many VALUES (?, ?, ?, ?)", rows);
  ASSERT_TRUE(wrote) << wrote.error().Message;
  ASSERT_TRUE(db_->Commit());
  auto sums = db_->Query("SELECT count(*), sum(score), count(name), min(id), max(id) FROM many");
  ASSERT_TRUE(sums) << sums.error().Message;
  // Scores: the even ids as they are, the odd ones plus a half.
  double score = 0;
  for (int i = 1; i < 1000; ++i) score += i % 2 == 0 ? i : i + 0.5;
  EXPECT_EQ(sums->at(0), (SqlRow{int64_t{1000}, score, int64_t{999}, int64_t{0}, int64_t{999}}));
  EXPECT_EQ(One("SELECT name FROM many WHERE id = ?", {int64_t{300}}),
            SqlValue{std::string("page ?300")});
  EXPECT_EQ(One("SELECT raw FROM many WHERE id = ?", {int64_t{255}}),
            SqlValue{Blob{std::string(1, '\xff')}});

  // A row that fails (a key already there, in the third batch) fails the call with the server's
  // reason; rolled back, none of its rows stay, and the connection goes on working.
  std::vector<std::vector<SqlValue>> again;
  for (int64_t i = 1000; i < 1700; ++i) again.push_back({i == 1600 ? int64_t{5} : i});
  ASSERT_TRUE(db_->Begin());
  const auto failed = db_->ExecMany("INSERT INTO many (id) VALUES (?)", again);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message.starts_with(Prefix())) << failed.error().Message;
  EXPECT_NE(failed.error().Message.find("duplicate key"), std::string::npos)
      << failed.error().Message;
  EXPECT_NE(failed.error().Message.find("(id)=(5)"), std::string::npos) << failed.error().Message;
  db_->Rollback();
  EXPECT_EQ(One("SELECT count(*) FROM many"), SqlValue{int64_t{1000}});

  // A row with the wrong number of values, or bytes where another row has text: refused
  // before anything is sent.
  const auto short_row = db_->ExecMany("INSERT INTO other VALUES (?)", {{int64_t{1}}, {}});
  ASSERT_FALSE(short_row);
  EXPECT_NE(short_row.error().Message.find("takes 1 parameters, 0 given"), std::string::npos)
      << short_row.error().Message;
  const auto mixed = db_->ExecMany("INSERT INTO many (id, raw) VALUES (?, ?)",
                                   {{int64_t{2000}, Blob{"x"}}, {int64_t{2001}, std::string("y")}});
  ASSERT_FALSE(mixed);
  EXPECT_NE(mixed.error().Message.find("mixes bytes"), std::string::npos);
  const auto nul = db_->ExecMany("INSERT INTO other VALUES (?::int)",
                                 {{std::string("1")}, {std::string("2\0", 2)}});
  ASSERT_FALSE(nul);
  EXPECT_NE(nul.error().Message.find("parameter 1 is a text holding a NUL byte"), std::string::npos)
      << nul.error().Message;
  EXPECT_EQ(One("SELECT count(*) FROM other"), SqlValue{int64_t{0}});
}

TEST_F(PostgresDatabaseTest, TransactionsCommitOrDiscardAndFailuresSayWhy) {
  // Rollback without a transaction is harmless (the server's warning stays unseen).
  db_->Rollback();
  ASSERT_TRUE(db_->ExecScript("CREATE TABLE t (x INT UNIQUE); INSERT INTO t VALUES (1);"));

  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(db_->Exec("INSERT INTO t VALUES (?)", {int64_t{2}}));
  db_->Rollback();
  EXPECT_EQ(One("SELECT count(*) FROM t"), SqlValue{int64_t{1}});

  // Committed rows are seen by another connection.
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(db_->Exec("INSERT INTO t VALUES (?)", {int64_t{3}}));
  auto other = Open(server_->Address());
  ASSERT_TRUE(other) << other.error().Message;
  auto before = (*other)->Query("SELECT count(*) FROM t");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->at(0).at(0), SqlValue{int64_t{1}});
  ASSERT_TRUE(db_->Commit());
  auto after = (*other)->Query("SELECT count(*) FROM t");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->at(0).at(0), SqlValue{int64_t{2}});

  // A failed statement: the server's reason on one line after the address.
  const struct {
    std::string Sql;
    std::vector<SqlValue> Params;
    std::string Says;
  } failures[] = {
      {"SELECT * FROM missing_table", {}, "relation \"missing_table\" does not exist"},
      {"SELEC 1", {}, "syntax error at or near \"SELEC\""},
      {"INSERT INTO t VALUES (?)", {int64_t{1}}, "duplicate key value violates unique constraint"},
      {"INSERT INTO t VALUES (?)", {}, "takes 1 parameters, 0 given"},
      {"SELECT 1", {int64_t{1}}, "takes 0 parameters, 1 given"},
      {"SELECT 1; SELECT 2", {}, "cannot insert multiple commands"},
      {"SELECT ?", {std::string("a\0b", 3)}, "parameter 1 is a text holding a NUL byte"},
  };
  for (const auto& f : failures) {
    const auto got = db_->Exec(f.Sql, f.Params);
    ASSERT_FALSE(got) << f.Sql;
    const std::string& message = got.error().Message;
    EXPECT_TRUE(message.starts_with(Prefix())) << message;
    EXPECT_NE(message.find(f.Says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  const auto script = db_->ExecScript("INSERT INTO t VALUES (10); INSERT INTO nowhere VALUES (1)");
  ASSERT_FALSE(script);
  EXPECT_NE(script.error().Message.find("\"nowhere\""), std::string::npos);
  EXPECT_EQ(One("SELECT count(*) FROM t WHERE x = 10"), SqlValue{int64_t{0}});

  // A failure inside a transaction: the commit says nothing was written.
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(db_->Exec("INSERT INTO t VALUES (?)", {int64_t{4}}));
  ASSERT_FALSE(db_->Exec("INSERT INTO t VALUES (?)", {int64_t{1}}));
  const auto commit = db_->Commit();
  ASSERT_FALSE(commit);
  EXPECT_NE(commit.error().Message.find("rolled back"), std::string::npos);
  EXPECT_EQ(One("SELECT count(*) FROM t"), SqlValue{int64_t{2}});
}

TEST_F(PostgresDatabaseTest, AMissingDatabaseIsNamed) {
  const auto got = Open(server_->Address("no_such_db"));
  ASSERT_FALSE(got);
  EXPECT_TRUE(
      got.error().Message.starts_with("PostgreSQL at " + server_->Address("no_such_db") + ": "))
      << got.error().Message;
  EXPECT_NE(got.error().Message.find("database \"no_such_db\" does not exist"), std::string::npos)
      << got.error().Message;
}

/// No server, or one of the test's own.
TEST(PostgresConnection, ARefusedConnectionFailsAndShowsNoPassword) {
  const std::string port = std::to_string(kwa::testing::FreePort());
  const struct {
    std::string Address, Shown, Says;
  } cases[] = {
      {"postgresql://kwa:s3cret@127.0.0.1:" + port + "/db",
       "postgresql://kwa:***@127.0.0.1:" + port + "/db", "refused"},
      {"postgresql://127.0.0.1:" + port + "/db?user=kwa&password=s3cret",
       "postgresql://127.0.0.1:" + port + "/db?user=kwa&password=***", "refused"},
      // An address libpq cannot read quotes its piece: the password is not shown there either.
      {"postgresql://kwa:bad%zzs3cret@127.0.0.1:" + port + "/db",
       "postgresql://kwa:***@127.0.0.1:" + port + "/db", "percent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    OpenOptions options;
    options.ConnectTimeout = std::chrono::seconds(5);
    const auto got = Open(c.Address, options);
    ASSERT_FALSE(got);
    const std::string& message = got.error().Message;
    EXPECT_TRUE(message.starts_with("PostgreSQL at " + c.Shown + ": ")) << message;
    EXPECT_NE(message.find(c.Says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }
}

TEST(PostgresConnection, AServerThatGoesAwayFailsTheNextStatements) {
  kwa::testing::PostgresServer server;
  if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
  ASSERT_TRUE(server.Running()) << server.Failure();
  auto db = Open(server.Address());
  ASSERT_TRUE(db) << db.error().Message;
  ASSERT_TRUE((*db)->Exec("CREATE TABLE t (x INT)"));
  ASSERT_TRUE((*db)->Begin());
  server.Stop();
  EXPECT_FALSE(server.Running());
  const std::string prefix = "PostgreSQL at " + server.Address() + ": ";
  const auto query = (*db)->Query("SELECT 1");
  ASSERT_FALSE(query);
  EXPECT_TRUE(query.error().Message.starts_with(prefix)) << query.error().Message;
  std::vector<std::vector<SqlValue>> rows(600, {int64_t{1}});
  const auto many = (*db)->ExecMany("INSERT INTO t VALUES (?)", rows);
  ASSERT_FALSE(many);
  EXPECT_TRUE(many.error().Message.starts_with(prefix)) << many.error().Message;
  EXPECT_FALSE((*db)->Commit());
  (*db)->Rollback();
  const auto reopen = Open(server.Address());
  ASSERT_FALSE(reopen);
  EXPECT_NE(reopen.error().Message.find("refused"), std::string::npos) << reopen.error().Message;
}

TEST(PostgresConnection, AServerThatNeverAnswersTimesOut) {
  // A socket that listens but never accepts: the connection is made by the kernel, and the
  // server's reply never comes.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  OpenOptions options;
  options.ConnectTimeout = std::chrono::seconds(2);
  const auto got =
      Open("postgresql://kwa@127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/db", options);
  ::close(s);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().Message.find("timeout"), std::string::npos) << got.error().Message;
}

}  // namespace
}  // namespace kwa::platform
