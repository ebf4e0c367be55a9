// The VB error model: Err, the skip-errors helpers, and errors crossing as HRESULT and EXCEPINFO.
#include "platform/com/vberror.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vyk::com;

TEST(VbError, DescriptionDefaultsToTheRuntimeText) {
    EXPECT_EQ(VbError(6).Description(), "Overflow");
    EXPECT_EQ(VbError(13).Description(), "Type mismatch");
    EXPECT_EQ(VbError(429).Description(), "ActiveX component can't create object");
    // A description passed in wins over the runtime's text for the same number.
    EXPECT_EQ(VbError(6, "mine").Description(), "mine");
}

TEST(ResumeNext, RecordsTheErrorAndGoesOn) {
    // Err() keeps its last error until something clears or replaces it, so the test starts by
    // emptying it.
    Err().Clear();
    int ran = 0;
    ErrorsSkipped skip;
    EXPECT_TRUE(skip([&] { ++ran; }));
    EXPECT_FALSE(skip([&] { RaiseVbError(53, "", "Files"); }));
    EXPECT_TRUE(skip([&] { ++ran; })); // the statement after the failing one still runs
    EXPECT_EQ(ran, 2);
    // A later success resets neither Failed() nor Err(): both still tell of error 53 after the
    // third statement has run.
    EXPECT_TRUE(skip.Failed());
    EXPECT_EQ(Err().Number, 53);
    EXPECT_EQ(Err().Description, "File not found");
    EXPECT_EQ(Err().Source, "Files");

    // An exception that is not a VbError is recorded too, under vbErrInternal with its what()
    // text, and the fallback value is returned.
    EXPECT_EQ(ResumeNextOr([] () -> int { throw std::runtime_error("boom"); }, -1), -1);
    EXPECT_EQ(Err().Number, vbErrInternal);
    EXPECT_EQ(Err().Description, "boom");
    EXPECT_EQ(ResumeNextOr([] { return 4; }, -1), 4);
}

TEST(EndQuietly, StopsAtTheFirstError) {
    Err().Clear();
    int ran = 0;
    // The whole body is one unit here. The error leaves it at once, so the second increment never
    // runs and ran stays 1, whereas ErrorsSkipped guards each statement by itself.
    bool ok = EndQuietly([&] {
        ++ran;
        RaiseVbError(5);
        ++ran;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(Err().Number, 5);
    Err().Clear();
    EXPECT_TRUE(EndQuietly([] {}));
    EXPECT_EQ(Err().Number, 0);
}

TEST(ErrRaise, ThrowsWhatItRecords) {
    try {
        Err().Raise(vbObjectError + 513, "Src", "custom", "help.hlp", 12);
        FAIL() << "Raise returned";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), vbObjectError + 513);
        EXPECT_EQ(e.Source(), "Src");
        EXPECT_EQ(e.HelpFile(), "help.hlp");
        EXPECT_EQ(e.HelpContext(), 12);
    }
    // Catching the exception does not empty Err(): the number that Raise recorded is still there.
    EXPECT_EQ(Err().Number, vbObjectError + 513);
}

TEST(VbErrorFromHresult, MapsDispatchFailures) {
    // Several codes share one VB number, such as the three that give 429. E_FAIL has no number of
    // its own in this table and comes through unchanged.
    struct Case {
        HRESULT hr;
        long number;
    } cases[] = {{DISP_E_MEMBERNOTFOUND, 438}, {DISP_E_UNKNOWNNAME, 438}, {DISP_E_TYPEMISMATCH, 13},
                 {DISP_E_OVERFLOW, 6},         {DISP_E_BADPARAMCOUNT, 450}, {DISP_E_PARAMNOTOPTIONAL, 449},
                 {REGDB_E_CLASSNOTREG, 429},   {CO_E_CLASSSTRING, 429},     {CO_E_DLLNOTFOUND, 429},
                 {E_OUTOFMEMORY, 7},           {E_FAIL, static_cast<long>(E_FAIL)}};
    for (auto c : cases) EXPECT_EQ(VbError::FromHresult(c.hr).Number(), c.number) << std::hex << c.hr;
}

TEST(VbErrorFromHresult, ExcepInfoRoundTrip) {
    for (long number : {5L, 1000L, vbObjectError + 1}) {
        // The HRESULT alone says only that an exception happened. Number, texts and help context
        // all travel in the EXCEPINFO, so each must come back as it went in.
        EXCEPINFO info;
        VbError(number, "text", "source", "file.hlp", 3).ToExcepInfo(&info);
        VbError back = VbError::FromHresult(DISP_E_EXCEPTION, &info);
        EXPECT_EQ(back.Number(), number);
        EXPECT_EQ(back.Description(), "text");
        EXPECT_EQ(back.Source(), "source");
        EXPECT_EQ(back.HelpFile(), "file.hlp");
        EXPECT_EQ(back.HelpContext(), 3);
    }
}

TEST(Guid, TextRoundTripAndRejects) {
    CLSID g;
    ASSERT_EQ(CLSIDFromString("{6f1d2c3b-4a59-4e8f-9b7a-1c2d3e4f5a60}", &g), S_OK);
    EXPECT_EQ(StringFromGUID(g), "{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A60}");
    // A rejected text must leave the output as it was, so the last good value is kept for
    // comparison.
    CLSID untouched = g;
    // In turn: no text, a last group one digit short, a letter that is not hexadecimal, and a text
    // without braces that also has a plus where a dash belongs.
    for (const char* bad : {"", "{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A6}", "{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A6G}",
                            "6F1D2C3B+4A59-4E8F-9B7A-1C2D3E4F5A60"}) {
        EXPECT_EQ(CLSIDFromString(bad, &g), CO_E_CLASSSTRING) << bad;
        EXPECT_EQ(g, untouched);
    }
}
