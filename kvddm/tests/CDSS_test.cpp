// Tests of CDSS and CDSSChain: segmenting, reassembly from any piece sizes, encryption and the
// syntax errors of broken framing.
#include "kvddm/CDSS.h"

#include "kvddm/ScalarDDM.h"
#include "kvddm/tests/ddm_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ddmtest;

namespace {

// The seed makes the objects of one chain differ, so a mix-up between them is noticed. The i / 509
// term breaks the 256-byte cycle of i * 31: with seed 0, byte 0 is 0 and byte 512 is 1.
CByteStream Pattern(DWORD n, BYTE seed = 0) {
    CByteStream s;
    BYTE* p = s.GetBufferSetLength(n);
    for (DWORD i = 0; i < n; ++i) p[i] = static_cast<BYTE>(seed + i * 31 + i / 509);
    return s;
}

// A DSS holding one byte-string object whose whole emitted form is payloadLength bytes.
std::unique_ptr<CDSS> DssWithPayload(DWORD payloadLength, BYTE seed = 0) {
    auto dss = std::make_unique<CDSS>();
    DWORD header = 4;
    // Works back from the emitted size to the object header: 32761 needs 4 bytes, 70000 needs 8
    // and leaves 69992 of data. The argument must be at least 4, since the subtraction is
    // unsigned. Some sizes cannot be built: 32763 data bytes emit as 32767 and 32764 as 32770, so
    // 32768 is out of reach. The length check below reports such a request.
    if (payloadLength - 4 >= 32764) header = payloadLength - 6 <= 32767 ? 6 : 8;
    auto* object = new CBytesDDM(0x241B);
    object->SetData(Pattern(payloadLength - header, seed));
    dss->AddDDMCommand(object, TRUE);
    CByteStream check;
    object->Emit(check, 0);
    EXPECT_EQ(check.GetLength(), payloadLength);
    return dss;
}

// A copy of the stream with its cursor at the start.
CByteStream FromStart(const CByteStream& wire) {
    // Emit leaves the cursor behind the bytes it wrote, so a wire stream that is to be read again
    // needs the cursor moved back. Working on a copy leaves the caller's cursor alone.
    CByteStream copy(wire);
    copy.SetCurrentOffset(0);
    return copy;
}

// The LL of each segment of an emitted DSS.
std::vector<WORD> SegmentLengths(const CByteStream& wire) {
    std::vector<WORD> lls;
    DWORD at = 0;
    while (at + 2 <= wire.GetLength()) {
        const WORD ll = wire.GetWord(at);
        lls.push_back(ll);
        // The top bit of LL marks a segment that is continued and is masked off to get the step.
        // LL includes its own two bytes. The walk relies on wire data from Emit, because a masked
        // length of zero would not advance it.
        at += ll & 0x7FFF;
    }
    EXPECT_EQ(at, wire.GetLength());
    return lls;
}

TEST(CDSS, SegmentsAtTheirLimits) {
    // The first segment has a 6-byte header, later ones just their 2-byte LL. So 32761 + 6 fills
    // one segment exactly, and one byte more goes into a second segment of LL 3. For 70000 the
    // first two carry 32761 + 32765 bytes, leaving 4474 + 2 = 4476.
    struct Case {
        DWORD payload;
        std::vector<WORD> lls;
    } cases[] = {
        {32761, {0x7FFF}},
        {32762, {0xFFFF, 3}},
        {70000, {0xFFFF, 0xFFFF, 4476}},
        {100, {106}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto dss = DssWithPayload(c.payload);
        CByteStream wire;
        dss->Emit(wire, 0);
        EXPECT_EQ(SegmentLengths(wire), c.lls);
        EXPECT_EQ(wire.GetCurrentOffset(), wire.GetLength());
        EXPECT_TRUE(CDSS::IsCompleteDSS(FromStart(wire)));
        CDSSChain chain;
        chain.Parse(wire.GetData(), wire.GetLength());
        ASSERT_TRUE(chain.IsComplete());
        ASSERT_EQ(chain.GetSize(), 1);
        auto* object = dynamic_cast<CBytesDDM*>(chain.GetAt(0)->GetDDMCommand(0));
        ASSERT_NE(object, nullptr);
        CByteStream again;
        object->Emit(again, 0);
        EXPECT_EQ(again.GetLength(), c.payload);
    }
}

TEST(CDSS, HeaderFlagsAndEmptyDSS) {
    CDSS empty;
    CByteStream wire;
    // A DSS without commands writes nothing at all, not even a header.
    empty.Emit(wire, 0);
    EXPECT_TRUE(wire.IsEmpty());

    CDSS dss;
    dss.SetType(CDSS::OBJDSS);
    dss.SetChained(TRUE);
    dss.SetSameCorrelator(TRUE);
    dss.SetContinue(TRUE);
    dss.SetCorrelator(0x1234);
    dss.AddDDMCommand(new CDDM(0x1803), TRUE);
    dss.Emit(wire, 0);
    // LL 10 is the 6-byte DSS header plus the 4-byte object. The format byte 0x73 combines the
    // chained, continue and same-correlator flags (0x40, 0x20, 0x10) with type 3 in the low four
    // bits.
    EXPECT_EQ(ToHex(wire), "000AD07312340004" "1803");
    EXPECT_EQ(dss.GetNumDDMCommands(), 1);
    EXPECT_EQ(dss.GetDDMCommand(-1), nullptr);
    EXPECT_EQ(dss.GetDDMCommand(1), nullptr);
    EXPECT_EQ(dss.PeekNextDDMCommand(), dss.GetDDMCommand(0));
    EXPECT_EQ(dss.GetNextDDMCommand(), dss.GetDDMCommand(0));
    EXPECT_EQ(dss.GetNextDDMCommand(), nullptr);
    // Taking a command hands its ownership to the caller. The slot stays behind as null and the
    // count remains 1, so the indexes of other commands do not shift, and callers must expect null
    // inside the range.
    std::unique_ptr<CDDM> taken(dss.TakeDDMCommand(0));
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(dss.GetDDMCommand(0), nullptr);
    EXPECT_EQ(dss.GetNumDDMCommands(), 1);
}

// A reply chain: two chained DSSs, the second large enough to be continued.
CByteStream ReplyChain() {
    CByteStream wire;
    CDSS first;
    first.SetType(CDSS::RPYDSS);
    // The chained flag tells the reader that another DSS follows. The second DSS leaves it clear
    // and so ends the chain.
    first.SetChained(TRUE);
    first.SetCorrelator(1);
    auto* word = new CWordDDM(0x2132);
    word->SetValue(0x2418);
    first.AddDDMCommand(word, TRUE);
    first.Emit(wire, 0);
    CDSS second;
    second.SetType(CDSS::OBJDSS);
    second.SetCorrelator(1);
    auto* data = new CBytesDDM(0x241B);
    // With its 8-byte header this object takes 70008 bytes, and the small object behind it starts
    // inside the third segment. The reader must therefore join the segments before it looks for
    // object boundaries.
    data->SetData(Pattern(70000, 5));
    second.AddDDMCommand(data, TRUE);
    auto* more = new CBytesDDM(0x241B);
    more->SetData(Pattern(10, 9));
    second.AddDDMCommand(more, TRUE);
    second.Emit(wire, 0);
    return wire;
}

void ExpectReplyChain(const CDSSChain& chain) {
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(chain.IsComplete());
    ASSERT_EQ(chain.GetSize(), 2);
    EXPECT_EQ(chain.GetAt(0)->GetType(), CDSS::RPYDSS);
    EXPECT_TRUE(chain.GetAt(0)->GetChained());
    auto* word = dynamic_cast<CWordDDM*>(chain.GetAt(0)->GetDDMCommand(0));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetValue(), 0x2418);
    const CDSS* second = chain.GetAt(1);
    EXPECT_EQ(second->GetType(), CDSS::OBJDSS);
    ASSERT_EQ(second->GetNumDDMCommands(), 2);
    EXPECT_TRUE(*static_cast<CBytesDDM*>(second->GetDDMCommand(0))->GetData() == Pattern(70000, 5));
    EXPECT_TRUE(*static_cast<CBytesDDM*>(second->GetDDMCommand(1))->GetData() == Pattern(10, 9));
}

TEST(CDSSChain, PiecesOfAnySizeGiveTheSameObjects) {
    const CByteStream wire = ReplyChain();
    // Pieces of 1 byte split even an LL field, and 3 and 7 fall at odd places in the headers. A
    // piece of 1000 holds the whole 12-byte first DSS and the start of the second, 40000 reaches
    // across a segment boundary, and the last size feeds everything at once.
    for (DWORD piece : {1u, 2u, 3u, 7u, 1000u, 32767u, 40000u, wire.GetLength()}) {
        SCOPED_TRACE(piece);
        CDSSChain chain;
        for (DWORD at = 0; at < wire.GetLength(); at += piece) {
            const DWORD n = wire.GetLength() - at < piece ? wire.GetLength() - at : piece;
            // Each piece lives only for its call, as a receive buffer does.
            std::vector<BYTE> buffer(wire.GetData() + at, wire.GetData() + at + n);
            chain.Parse(buffer.data(), n);
            // Overwriting the buffer exposes a chain that kept a pointer into it instead of
            // copying the unfinished bytes.
            std::fill(buffer.begin(), buffer.end(), 0xEE);
        }
        ExpectReplyChain(chain);
        EXPECT_EQ(chain.GetNext(), chain.GetAt(0));
        // PeekNext shows the second DSS without moving on, so the GetNext after it must return the
        // same one.
        EXPECT_EQ(chain.PeekNext(), chain.GetAt(1));
        EXPECT_EQ(chain.GetNext(), chain.GetAt(1));
        EXPECT_TRUE(chain.AtEnd());
        EXPECT_EQ(chain.GetNext(), nullptr);
    }
}

TEST(CDSSChain, BrokenFramingIsASyntaxError) {
    struct Case {
        const char* bytes;
        int synerrcd;
    } cases[] = {
        {"0005D00100", 0x01},                            // first segment shorter than 6
        {"0006D0010001", 0x01},                          // a segment without data
        {"000AD1010001 00041803", 0x03},                 // identifier not 0xD0
        {"000AD0450001 00041803", 0x04},                 // type 5
        {"000AD0120001 00041803", 0x18},                 // same correlator, not chained
        {"FFFFD0010001", 0x02},                          // longer than the bytes (whole buffer fed)
        {"800AD0010001 00041803 8000", 0x01},            // continuation LL 0x8000 carries nothing
        {"800AD0010001 00041803 0001", 0x01},            // continuation LL below its own field
        {"800AD0010001 00041803 0002", 0x01},            // continuation without data
        {"000AD0010001 00041803 000AD0010001 00041803", 0x09},  // bytes after the chain's end
        {"0000", 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const CByteStream wire = Hex(c.bytes);
        // Whole, and one byte at a time: both end in the same error, never a loop or an over-read.
        for (DWORD piece : {wire.GetLength(), 1u}) {
            CDSSChain chain;
            auto e = CatchDDM([&] {
                for (DWORD at = 0; at < wire.GetLength(); at += piece)
                    chain.Parse(wire.GetData() + at, wire.GetLength() - at < piece ? wire.GetLength() - at : piece);
                // The chain takes a segment that is still short as one waiting for more bytes and
                // raises no error for it. Code 0x02 therefore has to come from parsing the six
                // bytes directly as a CDSS, whose LL claims 32767.
                if (c.synerrcd == 0x02) {
                    CDSS dss;
                    CByteStream s(wire);
                    dss.Parse(s, 0);
                }
            });
            ASSERT_TRUE(e) << "piece " << piece;
            EXPECT_EQ(SynErrCd(e), c.synerrcd) << "piece " << piece;
        }
    }
}

TEST(CDSS, CompletenessScanStopsOnEveryLength) {
    // A length of zero would keep the scan on the same spot, so it has to end with false.
    EXPECT_FALSE(CDSS::IsCompleteDSS(Hex("8000")));
    EXPECT_FALSE(CDSS::IsCompleteDSS(Hex("800AD0010001000418038000 0005")));
    EXPECT_FALSE(CDSS::IsCompleteDSS(Hex("800AD0010001000418030000")));
    EXPECT_FALSE(CDSS::IsCompleteDSS(Hex("000AD0010001000418")));
    // The first segment is 10 bytes and continued; the second has LL 4, its own field plus AABB,
    // and closes the DSS. In the next line LL 5 asks for a third data byte that is not there.
    EXPECT_TRUE(CDSS::IsCompleteDSS(Hex("800AD001000100041803 0004AABB")));
    EXPECT_FALSE(CDSS::IsCompleteDSS(Hex("800AD001000100041803 0005AABB")));
    EXPECT_FALSE(CDSS::IsCompleteDSS(CByteStream()));
}

CByteStream Key() { return Hex("0123456789ABCDEF"); }
CByteStream Vector() { return Hex("1234567890ABCDEF"); }

TEST(CDSS, EncryptedObjectDSSRoundTripsAcrossSegments) {
    // These are data lengths, to which the object header is added: 32761 becomes 32765 bytes and
    // already spills into a second segment. Just the length 10 stays within one.
    for (DWORD n : {10u, 32761u, 32762u, 70000u}) {
        SCOPED_TRACE(n);
        CDSS dss;
        dss.SetType(CDSS::OBJDSS);
        dss.SetEncrypted(TRUE);
        dss.SetDESKey(Key());
        dss.SetDESInitVector(Vector());
        auto* object = new CBytesDDM(0x241B);
        object->SetData(Pattern(n, 3));
        dss.AddDDMCommand(object, TRUE);
        CByteStream wire;
        dss.Emit(wire, 0);
        EXPECT_TRUE(CDSS::IsCompleteDSS(FromStart(wire)));
        // The DSS header itself stays readable: 0x80 is the encryption flag and 3 the type.
        EXPECT_EQ(wire.GetByte(3), 0x83);
        // The plain bytes appear nowhere in the wire form.
        CByteStream plain;
        object->Emit(plain, 0);
        CByteStream body;
        // Compares the eight bytes behind the 6-byte DSS header, one DES block, with the first
        // eight of the plain object.
        body.CopyFrom(0, wire, 6, 8);
        CByteStream plainStart;
        plainStart.CopyFrom(0, plain, 0, 8);
        EXPECT_FALSE(body == plainStart);

        // The receiver gets the key and vector before parsing but is not told that the data is
        // encrypted; it learns that from the header flag, which is checked below.
        CDSS received;
        received.SetDESKey(Key());
        received.SetDESInitVector(Vector());
        wire.SetCurrentOffset(0);
        while (!received.IsComplete()) received.Parse(wire, 0);
        EXPECT_EQ(wire.GetRemaining(), 0u);
        EXPECT_TRUE(received.GetEncrypted());
        auto* back = dynamic_cast<CBytesDDM*>(received.GetDDMCommand(0));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(*back->GetData() == Pattern(n, 3));
    }
}

TEST(CDSS, EncryptionNeedsAKey) {
    CDSS dss;
    dss.SetEncrypted(TRUE);
    dss.AddDDMCommand(new CDDM(0x1803), TRUE);
    CByteStream wire;
    auto e = CatchDDM([&] { dss.Emit(wire, 0); });
    ASSERT_TRUE(e);

    // Received encrypted data under a wrong key fail as a syntax error, not as garbage objects.
    CDSS sender;
    sender.SetType(CDSS::OBJDSS);
    sender.SetEncrypted(TRUE);
    sender.SetDESKey(Key());
    sender.SetDESInitVector(Vector());
    sender.AddDDMCommand(new CDDM(0x1803), TRUE);
    // This is the stream that the failed Emit was given. The receiver reads from offset 0, so
    // anything left there by the failure would be parsed in place of this DSS.
    sender.Emit(wire, 0);
    CDSS receiver;
    receiver.SetDESKey(Hex("FEDCBA9876543210"));
    receiver.SetDESInitVector(Vector());
    CByteStream in(wire);
    in.SetCurrentOffset(0);
    auto wrong = CatchDDM([&] { receiver.Parse(in, 0); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(SynErrCd(wrong), 0x04);
    EXPECT_FALSE(receiver.IsComplete());
}

TEST(CDSSChain, InitializeEmptiesTheChain) {
    const CByteStream wire = ReplyChain();
    CDSSChain chain;
    chain.SetCCSID(500);
    // The 100 bytes hold the complete 12-byte first DSS and 88 bytes of the second. Initialize
    // must drop that unfinished remainder along with the parsed DSS and the CCSID, otherwise the
    // full wire parsed next would be appended to half a segment.
    chain.Parse(wire.GetData(), 100);
    chain.Initialize();
    EXPECT_EQ(chain.GetSize(), 0);
    EXPECT_EQ(chain.GetCCSID(), 0);
    EXPECT_EQ(chain.GetLastDSS(), nullptr);
    chain.Parse(wire.GetData(), wire.GetLength());
    ExpectReplyChain(chain);
}

} // namespace
