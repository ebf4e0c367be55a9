// Tests of the SQL text scanner: variables become bound parameters, never pasted text.
#include "platform/vykwin/sql_text.h"

#include <gtest/gtest.h>

namespace vyk::vykwin {
namespace {

// Names come back upper-cased in order of first appearance: the second &b adds nothing, and &d
// counts although it sits inside quotes.
TEST(SubstitutionVariables, FindsNamesOutsideCommentsInOrderOnce) {
    EXPECT_EQ(SubstitutionVariables("SELECT &b, &A FROM t -- &C\nWHERE x = &b AND y = '&d' /* &E */"),
              (std::vector<std::string>{"B", "A", "D"}));
    EXPECT_TRUE(SubstitutionVariables("SELECT a && b, c & d FROM t").empty());
}

struct BindCase {
    const char* sql;
    const char* bound;
    // The name at index i supplies the value for marker ?(i+1).
    std::vector<std::string> parameters;
};

class BindSubstitutionsCase : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindSubstitutionsCase, RewritesToNumberedParameters) {
    const BoundSql b = BindSubstitutions(GetParam().sql);
    EXPECT_EQ(b.sql, GetParam().bound);
    EXPECT_EQ(b.parameters, GetParam().parameters);
}

// A literal holding only a variable loses its quotes; with text around the variable it becomes a
// parenthesised concatenation, so LIKE still sees one operand. A doubled && shrinks to & outside
// quotes but stays doubled inside them.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindSubstitutionsCase,
    ::testing::Values(BindCase{"SELECT * FROM T WHERE A = &X AND B = &y AND C = &x", "SELECT * FROM T WHERE A = ?1 AND B = ?2 AND C = ?1", {"X", "Y"}},
                      BindCase{"WHERE CITY = '&CITY'", "WHERE CITY = ?1", {"CITY"}},
                      BindCase{"WHERE N LIKE '%&P%'", "WHERE N LIKE ('%' || ?1 || '%')", {"P"}},
                      BindCase{"WHERE N = 'it''s &A'", "WHERE N = ('it''s ' || ?1)", {"A"}},
                      BindCase{"SELECT 'R&&D', a && b", "SELECT 'R&&D', a & b", {}},
                      BindCase{"SELECT '&' || 'x'", "SELECT '&' || 'x'", {}}));

TEST(BindSubstitutions, HostMarkersFollowTheVariables) {
    const BoundSql b = BindSubstitutions("SELECT * FROM T WHERE A = ? AND B = &V AND C = :name AND D = '10:30'");
    // Variables are numbered before host markers whatever their place in the text, so V takes ?1
    // and the earlier ? becomes ?2.
    EXPECT_EQ(b.sql, "SELECT * FROM T WHERE A = ?2 AND B = ?1 AND C = ?3 AND D = '10:30'");
    EXPECT_EQ(b.hostMarkers, (std::vector<std::string>{"", "NAME"}));
}

TEST(BareSubstitutionValue, AWholeQuotedLiteralBindsItsContent) {
    // D qualifies through its one unquoted use, despite also appearing in a pattern; N appears
    // only inside quotes.
    EXPECT_EQ(BindSubstitutions("WHERE D >= &D AND N = '&N' AND M LIKE '%&D%'").bareParameters,
              std::vector<std::string>{"D"});
    EXPECT_EQ(BareSubstitutionValue("'2024-03-01'"), "2024-03-01");
    EXPECT_EQ(BareSubstitutionValue("'it''s'"), "it's");
    EXPECT_EQ(BareSubstitutionValue("''"), "");
    // Input that isn't exactly one complete literal comes back unchanged, even 'a' OR 'b', which
    // starts and ends with a quote.
    for (const char* kept : {"Haifa", "'a' OR 'b'", "'open", "x'", "'"}) EXPECT_EQ(BareSubstitutionValue(kept), kept);
}

TEST(StatementVerb, SkipsBlanksCommentsAndParentheses) {
    EXPECT_EQ(StatementVerb("  \n-- note\n /* x */ select 1"), "SELECT");
    EXPECT_EQ(StatementVerb("(WITH a AS (SELECT 1) SELECT * FROM a)"), "WITH");
    EXPECT_EQ(StatementVerb("insert into t values(1)"), "INSERT");
    EXPECT_EQ(StatementVerb("   "), "");
}

TEST(LikeMatch, PercentAndUnderscore) {
    // An empty pattern matches any text; the last argument set to true ignores case.
    EXPECT_TRUE(LikeMatch("", "anything", true));
    EXPECT_TRUE(LikeMatch("CUST%", "customers", true));
    EXPECT_FALSE(LikeMatch("CUST%", "customers", false));
    // The % takes "Q.CUSTOMER", leaving one character for the _ wildcard.
    EXPECT_TRUE(LikeMatch("%_LIST", "Q.CUSTOMER_LIST", true));
    EXPECT_TRUE(LikeMatch("A_C", "ABC", true));
    EXPECT_FALSE(LikeMatch("A_C", "AC", true));
    EXPECT_FALSE(LikeMatch("%X", "ABC", true));
}

} // namespace
} // namespace vyk::vykwin
