// CDDM: the base of every DDM command, reply, parameter and data object, with its LL/CP framing,
// the factory that builds objects from received bytes and the conditions raised for bad data.
//
// Wire header (big-endian): LL (2 bytes) and CP (2 bytes), then the data. Data of 32,764 bytes
// and more take the extended form: LL 0x8006, 0x8008 or 0x800A followed by a 2-, 4- or 6-byte
// length of the data alone. An object belongs to one thread at a time; the library keeps no lock.
//
// Errors in received data are thrown as `CDDMException*` (heap, origin 1) carrying a reply object
// that describes the fault; the handler calls Delete() on it. Ownership: an object returned by
// Create belongs to the caller; compound objects own their members.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

class CByteStream;
class CTraceDDM;

class CDDM : public CObject {
public:
    // DDM severity codes; other values can be stored (and are refused by the checks).
    enum ESVRCOD : WORD {
        SVRCOD_INFO = 0,
        SVRCOD_WARNING = 4,
        SVRCOD_ERROR = 8,
        SVRCOD_SEVERE = 16,
        SVRCOD_ACCDMG = 32,
        SVRCOD_PRMDMG = 64,
        SVRCOD_SESDMG = 128,
    };

    // Received objects nest at most this deep; deeper data is refused as a syntax error, so a
    // hostile peer cannot exhaust the stack.
    static constexpr int kMaxNestingDepth = 32;

    // The code point is left 0 for the derived constructor to set.
    CDDM();
    explicit CDDM(WORD wCodePoint);
    ~CDDM() override;

    // Reply subcode (0 for objects without one) and severity (0 for objects without one).
    virtual WORD GetSubcode() const;
    virtual ESVRCOD GetSVRCOD() const;
    virtual void SetSubcode(WORD wSubcode);
    virtual void SetSVRCOD(ESVRCOD eSVRCOD);

    // Reads one object at the stream's cursor, which stands at its LL/CP header, and leaves the
    // cursor behind it; wCCSID is the CCSID of character data in the stream (0: native). The base
    // form only stores the code point and leaves the cursor where it is.
    virtual void Parse(CByteStream& stream, WORD wCCSID);
    // Empties the target and writes the complete object, character data in wCCSID (0: native).
    // The base form writes a bare header.
    virtual void Emit(CByteStream& target, WORD wCCSID) const;
    // Relabels (does not convert) character data as being in wCCSID.
    virtual void SetCCSID(WORD wCCSID);
    virtual BOOL IsComplete() const;
    // Adds the object to a DDM trace tree: its name, then its values or members as a set.
    virtual void Trace(CTraceDDM* pTrace) const;

    WORD GetCodePoint() const { return m_wCodePoint; }
    void SetCodePoint(WORD wCodePoint) { m_wCodePoint = wCodePoint; }

    // The DDM name of the code point, or "x'%04X'". The pointer form of a miss points at a buffer
    // that the calling thread's next miss overwrites: copy it (the CString forms do) to keep it.
    static LPCWSTR GetCodePointName(WORD wCodePoint);
    static void GetCodePointName(CStringW& strName, WORD wCodePoint);
    // The name of a code point the dictionary holds, or null (no fallback text).
    static LPCWSTR FindCodePointName(WORD wCodePoint);
    LPCWSTR GetCodePointName() const { return GetCodePointName(m_wCodePoint); }
    void GetCodePointName(CStringW& strName) const { GetCodePointName(strName, m_wCodePoint); }

    // Builds the object for the LL/CP header at the stream's cursor, lets it parse itself and
    // returns it (owned by the caller); the cursor is left behind the object. Throws
    // CDDMException* for short or inconsistent data, passing on what the object's Parse throws.
    static CDDM* Create(CByteStream& stream, WORD wCCSID);

    // The conditions of received data; they never return. The objects passed in are deleted.
    [[noreturn]] static void DuplicateParameter(CDDM* pDuplicate);
    [[noreturn]] static void MissingParameter(WORD wCodePoint);
    [[noreturn]] static void UnsupportedParameter(CDDM* pParameter);
    [[noreturn]] static void UnsupportedValue(WORD wCodePoint);
    // A data stream syntax error: SYNTAXRM with the reason code, SVRCOD 8 and the code point
    // (none when 0).
    [[noreturn]] static void SyntaxError(BYTE bSYNERRCD, WORD wCodePoint = 0);

protected:
    // Empties the target and writes the header for the payload's length (none: LL 4), then the
    // whole payload. The target may not be the payload.
    void Emitting(CByteStream& target, const CByteStream* pPayload = nullptr) const;

    // Where an object's data lie, from its header at the stream's cursor.
    struct Header {
        DWORD dwStart;        // offset of LL
        DWORD dwDataOffset;   // offset of the first data byte
        DWORD dwDataLength;   // data bytes, all present in the stream
        DWORD End() const { return dwDataOffset + dwDataLength; }
    };
    // Reads and checks the header at the cursor without moving it. Extended length fields whose
    // size is in allowedSizes are read; another size throws SYNERRCD bBadSize. A length beyond the
    // bytes present throws SYNERRCD 8; fewer than 4 bytes SYNERRCD 7.
    static Header ReadHeader(const CByteStream& stream, std::initializer_list<int> allowedSizes,
                             BYTE bBadSize = 0x08);

    // The payload of a class with members: each present member (in the given order) emitted in
    // wCCSID and appended. Null members are skipped.
    static void EmitMembers(CByteStream& payload, WORD wCCSID, std::initializer_list<const CDDM*> members);
    // The trace form of a class with members: its name, then a set of the present members.
    void TraceMembers(CTraceDDM* pTrace, std::initializer_list<const CDDM*> members) const;

    // What a contained-object fault leaves the cursor at: the start of the contained object that
    // failed (the member classes), or behind this whole object (the hand-written list parsers).
    enum class EFaultCursor { AtFault, PastObject };
    // The framing of every class with contained objects: stores the code point, reads the header
    // at the cursor and hands each contained object, read from a view that ends where this object
    // ends, to place (which owns it from then on). On success the cursor is left behind the object.
    void ParseContained(CByteStream& stream, WORD wCCSID, EFaultCursor eFaultCursor,
                        const std::function<void(std::unique_ptr<CDDM>)>& place);

private:
    WORD m_wCodePoint = 0;
};
