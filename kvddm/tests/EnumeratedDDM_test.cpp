// Tests of the enumerated DDM parameters: legal-value lists, store-then-test and value texts.
#include "kvddm/EnumeratedDDM.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/tests/ddm_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ddmtest;

namespace {

// One table row for a parameter with a fixed set of legal values. `make` only supplies an object
// whose class is compared with what the factory builds, and `word` selects a two-byte value over a
// one-byte one. `refused` mostly holds the neighbours of legal values, so a range that is one too
// wide or too narrow shows up.
struct LegalCase {
    const char* name;
    std::function<CDDM*()> make;
    WORD cp;
    bool word;
    std::vector<unsigned> accepted;
    std::vector<unsigned> refused;
};

// Builds a complete received object: a length word that counts itself, the code point, then the
// value. Wire(0x2147, false, 2) gives 0005 2147 02, and a word value makes the length 6. The value
// is narrowed to its field, so a one-byte row must stay within 0xFF.
CByteStream Wire(WORD cp, bool word, unsigned value) {
    CByteStream s;
    s.SetWord(0, word ? 6 : 5);
    s.SetWord(2, cp);
    if (word)
        s.SetWord(4, static_cast<WORD>(value));
    else
        s.SetByte(4, static_cast<BYTE>(value));
    return s;
}

// Each value goes through the factory as wire bytes, so both the mapping from code point to class
// and the check made on received data are covered.
TEST(EnumeratedDDM, ReceivedValuesAreCheckedAgainstTheirLists) {
    const LegalCase cases[] = {
        {"SVRCOD", [] { return new CSVRCOD; }, 0x1149, true, {0, 4, 8, 16, 32, 64, 128}, {1, 12, 256}},
        {"SYNERRCD", [] { return new CSYNERRCD; }, 0x114A, false, {0x01, 0x1D, 0x1E}, {0x00, 0x1C, 0x1F}},
        {"PRCCNVCD", [] { return new CPRCCNVCD; }, 0x113F, false, {0x01, 0x06, 0x10, 0x13, 0x1B, 0x1D, 0x22},
         {0x00, 0x07, 0x0F, 0x14, 0x1A, 0x1E, 0x21, 0x23}},
        {"SECCHKCD", [] { return new CSECCHKCD; }, 0x11A4, false, {0x00, 0x0B, 0x0E, 0x12, 0x15},
         {0x0C, 0x0D, 0x11, 0x16}},
        {"DEPERRCD", [] { return new CDEPERRCD; }, 0x119B, false, {1, 4}, {0, 5}},
        {"DSCERRCD", [] { return new CDSCERRCD; }, 0x2101, false, {0x00, 0x07, 0x11, 0x13, 0x21, 0x22, 0x32, 0x36, 0x41, 0x42},
         {0x08, 0x10, 0x14, 0x20, 0x23, 0x31, 0x37, 0x40, 0x43}},
        {"UOWDSP", [] { return new CUOWDSP; }, 0x2115, false, {1, 2}, {0, 3}},
        {"CMMTYP", [] { return new CCMMTYP; }, 0x2143, false, {1, 2}, {0, 3}},
        {"OUTOVROPT", [] { return new COUTOVROPT; }, 0x2147, false, {1, 2}, {0, 3}},
        {"RTNEXTDTA", [] { return new CRTNEXTDTA; }, 0x2148, false, {1, 2}, {0, 3}},
        {"PKGATHRUL", [] { return new CPKGATHRUL; }, 0x213F, false, {0, 5}, {6}},
        {"PRPSTTKP", [] { return new CPRPSTTKP; }, 0x2167, false, {0xF0, 0xF3}, {0xEF, 0xF4}},
        {"TYPSQLDA", [] { return new CTYPSQLDA; }, 0x2146, false, {0, 5}, {6}},
        {"QRYCLSIMP", [] { return new CQRYCLSIMP; }, 0x215D, false, {0, 2}, {3}},
        {"QRYCLSRLS", [] { return new CQRYCLSRLS; }, 0x215E, false, {0, 1}, {2}},
        {"DTAMEC", [] { return new CDTAMEC; }, 0x2100, true, {0, 1, 4, 0x0101}, {2, 3, 0x0102}},
        {"SECENCALG", [] { return new CSECENCALG; }, 0x1909, true, {1}, {0, 2}},
        {"SECEKEYSTR", [] { return new CSECEKEYSTR; }, 0x190A, true, {1}, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned v : c.accepted) {
            CByteStream s = Wire(c.cp, c.word, v);
            std::unique_ptr<CDDM> object;
            auto e = CatchDDM([&] { object = CreateFrom(s); });
            EXPECT_FALSE(e) << "value " << v;
            ASSERT_TRUE(object);
            std::unique_ptr<CDDM> direct(c.make());
            // typeid on a reference to a polymorphic object yields its dynamic class, so this
            // proves that the factory chose the exact subclass and not merely some CDDM.
            const CDDM& built = *object;
            const CDDM& expected = *direct;
            EXPECT_EQ(typeid(built), typeid(expected));
        }
        for (unsigned v : c.refused) {
            CByteStream s = Wire(c.cp, c.word, v);
            auto e = CatchDDM([&] { CreateFrom(s); });
            ASSERT_TRUE(e) << "value " << v;
            // A refused value is reported as 0x1252 with the parameter's own code point as
            // subcode, so SVRCOD 12 gives subcode 0x1149.
            EXPECT_EQ(e->GetCode(), 0x1252);
            EXPECT_EQ(e->GetSubcode(), c.cp);
            EXPECT_EQ(e->GetSVRCOD(), CDDM::SVRCOD_ERROR);
        }
    }
}

TEST(EnumeratedDDM, SetValueStoresThenTests) {
    // The value is stored before it is tested, so the object still holds 12 after the exception.
    // Callers that catch it must not assume that the old value survived.
    CSVRCOD svrcod;
    auto e = CatchDDM([&] { svrcod.SetValue(static_cast<CSVRCOD::EValue>(12)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSubcode(), 0x1149);
    EXPECT_EQ(svrcod.GetValue(), 12);

    // A new COUTOVROPT holds 0, which is outside its list of 1 and 2, so validation fails until a
    // value is set.
    COUTOVROPT fresh;
    EXPECT_EQ(fresh.GetValue(), 0);
    EXPECT_TRUE(CatchDDM([&] { fresh.ValidateValue(); }));
    fresh.SetValue(static_cast<COUTOVROPT::EValue>(2));
    EXPECT_FALSE(CatchDDM([&] { fresh.ValidateValue(); }));
    EXPECT_EQ(Emitted(fresh), "0005214702");

    // DTAMEC differs from the other parameters: setting 0x0105 raises nothing and is stored as
    // INLINE, so 0x0001 goes on the wire. The stored value, not the argument, is what gets
    // emitted.
    CDTAMEC dtamec;
    CByteStream four = Wire(0x2100, true, 4);
    dtamec.Parse(four, 0);
    EXPECT_EQ(dtamec.GetValue(), CDTAMEC::EXTERNALIZED);
    dtamec.SetValue(static_cast<CDTAMEC::EValue>(0x0105));
    EXPECT_EQ(dtamec.GetValue(), CDTAMEC::INLINE);
    EXPECT_EQ(Emitted(dtamec), "000621000001");
}

// Returns the text of a level 1 trace as UTF-16, taken without calling Format().
std::u16string TraceOf(const CDDM& object) {
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    object.Trace(&trace);
    return trace.GetString().str();
}

// The hex digits in a trace follow the width of the value, two for a byte and four for a word, and
// the value's text comes after the slash.
TEST(EnumeratedDDM, ValueTexts) {
    CQRYCLSIMP imp;
    imp.SetValue(CQRYCLSIMP::IMPLICIT);
    EXPECT_EQ(TraceOf(imp), u"QRYCLSIMP(x'01'/Implicit)");
    CTYPSQLDA typ;
    typ.SetValue(CTYPSQLDA::EXTENDED_INPUT);
    EXPECT_EQ(TraceOf(typ), u"TYPSQLDA(x'05'/ExtendedInput)");
    CQRYCLSRLS rls;
    CByteStream odd = Wire(0x215E, false, 1);
    rls.Parse(odd, 0);
    EXPECT_EQ(TraceOf(rls), u"QRYCLSRLS(x'01'/Release)");
    CDTAMEC dtamec;
    dtamec.SetValue(CDTAMEC::INLINE);
    EXPECT_EQ(TraceOf(dtamec), u"DTAMEC(x'0001'/Inline)");
    CSECENCALG alg;
    alg.SetValue(CSECENCALG::DES);
    EXPECT_EQ(TraceOf(alg), u"SECENCALG(x'0001'/DES)");
    // This object traces its code point in hex where the others show a name, and its value has no
    // text after it.
    CMGRLVLOVR ovr;
    ovr.SetMGRLVLOVR(3);
    EXPECT_EQ(TraceOf(ovr), u"x'1C03'(x'0003')");

    // Names and DescriptorOnly together make the flag byte 0x90. Comments is set and then cleared
    // to prove that clearing takes out its own bit and leaves the others alone.
    CRSLSETFLG flags;
    flags.SetNames(TRUE);
    flags.SetComments(TRUE);
    flags.SetComments(FALSE);
    flags.SetDescriptorOnly(TRUE);
    EXPECT_TRUE(flags.GetNames());
    EXPECT_FALSE(flags.GetLabels());
    EXPECT_FALSE(flags.GetComments());
    EXPECT_EQ(Emitted(flags), "0005214290");
    EXPECT_EQ(TraceOf(flags),
              u"RSLSETFLG(\r\n  Names(True), \r\n  Labels(False), \r\n  Comments(False), \r\n  DescriptorOnly(True))");
}

} // namespace
