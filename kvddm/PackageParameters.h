// The parameters that name a relational database and a package: RDBNAM, PKGNAM, PKGNAMCT,
// PKGNAMCSN and the list PKGSNLST.
//
// The three package names hold RDBNAM, RDBCOLID and PKGID as raw bytes with one CCSID for all
// three; names of at most 18 bytes travel blank-padded in the fixed layout, a longer one switches
// all three to the extended layout of length-prefixed names. Every inner length is checked against
// the object's own length, so a bad length is a syntax error and never an over-read.
#pragma once

#include "kvddm/ScalarDDM.h"

#include <memory>
#include <vector>

// RDBNAM 0x2110: exactly 18 bytes on the wire.
class CRDBNAM : public CCharsDDM {
public:
    static constexpr WORD m_wLength = 18;

    // Holds 18 blanks.
    CRDBNAM();
    // Refuses data of any other length than 18 bytes (SYNERRCD 0x09 longer, 0x0A shorter).
    void Parse(CByteStream& stream, WORD wCCSID) override;

    using CCharsDDM::SetData;
    // Bytes of another length are padded with 0x20 or cut to 18 bytes.
    void SetData(const CByteStream& data, WORD wCCSID);
    // A text of another length is padded with blanks or cut to 18 characters.
    void SetData(LPCWSTR lpszText, WORD wCCSID);
};

// The fields and wire forms shared by PKGNAM, PKGNAMCT and PKGNAMCSN.
class CPackageName : public CDDM {
public:
    CPackageName(const CPackageName& other);
    CPackageName& operator=(const CPackageName& other);

    CStringW GetLocation() const;
    CStringW GetCollectionID() const;
    CStringW GetPackageName() const;
    // Each setter relabels the object as native: the CCSID is common to the three names.
    void SetLocation(LPCWSTR lpszText);
    void SetCollectionID(LPCWSTR lpszText);
    void SetPackageName(LPCWSTR lpszText);
    // Sets the CCSID field only; the bytes are not touched.
    void SetCCSID(WORD wCCSID) override;
    WORD GetCCSID() const { return m_wCCSID; }

    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;

    // Writes the fields (no header) in wCCSID; bFixedOnly bounds every name to its 18-byte field.
    void EmitFields(CByteStream& out, WORD wCCSID, bool bFixedOnly) const;

protected:
    CPackageName(WORD wCodePoint, int nExtra, bool bHasToken, bool bHasSection);
    bool NamesEqual(const CPackageName& other) const;

    WORD m_wCCSID;
    CByteStream m_Names[3];
    CByteStream m_Token;
    WORD m_wSection = 0;

private:
    int m_nExtra;  // bytes after the names: 0, 8 or 10
    bool m_bHasToken;
    bool m_bHasSection;
};

// PKGNAM 0x210A: LL 58 fixed, 65 to 775 extended.
class CPKGNAM : public CPackageName {
public:
    CPKGNAM();
    CPKGNAM(const CPKGNAM& other) = default;
    CPKGNAM& operator=(const CPKGNAM& other) = default;
    bool operator==(const CPKGNAM& other) const { return this == &other || NamesEqual(other); }
    bool operator!=(const CPKGNAM& other) const { return !(*this == other); }
};

// PKGNAMCT 0x2112: the names and an 8-byte consistency token; LL 66 fixed, 73 to 783 extended.
class CPKGNAMCT : public CPackageName {
public:
    CPKGNAMCT();
    CPKGNAMCT(const CPKGNAMCT& other) = default;
    CPKGNAMCT& operator=(const CPKGNAMCT& other) = default;
    const CByteStream& GetConsistencyToken() const { return m_Token; }
    void SetConsistencyToken(const CByteStream& token) { m_Token = token; }
    // Hex digits (blanks skipped); the token is emptied first.
    void SetConsistencyToken(LPCWSTR lpszHex);
    bool operator==(const CPKGNAMCT& other) const;
    bool operator!=(const CPKGNAMCT& other) const { return !(*this == other); }
    friend class CPKGNAMCSN;
};

// PKGNAMCSN 0x2113: the names, the token and a section number; LL 68 fixed, 75 to 785 extended.
class CPKGNAMCSN : public CPackageName {
public:
    CPKGNAMCSN();
    CPKGNAMCSN(const CPKGNAMCSN& other) = default;
    CPKGNAMCSN& operator=(const CPKGNAMCSN& other) = default;
    const CByteStream& GetConsistencyToken() const { return m_Token; }
    void SetConsistencyToken(const CByteStream& token) { m_Token = token; }
    void SetConsistencyToken(LPCWSTR lpszHex);
    WORD GetSectionNumber() const { return m_wSection; }
    void SetSectionNumber(WORD wSection) { m_wSection = wSection; }
    // Names, token and section number.
    bool operator==(const CPKGNAMCSN& other) const;
    bool operator!=(const CPKGNAMCSN& other) const { return !(*this == other); }
    // Names and token; the section number is ignored.
    bool operator==(const CPKGNAMCT& other) const;
    bool operator!=(const CPKGNAMCT& other) const { return !(*this == other); }
    // Empty names and token, section 0: what a getter gives for an absent parameter.
    void Clear();
};

// PKGSNLST 0x2139: PKGNAMCSN entries in wire order, owned by the list.
class CPKGSNLST : public CDDM {
public:
    CPKGSNLST();
    int GetSize() const { return static_cast<int>(m_Entries.size()); }
    // Null for an index outside the list.
    CPKGNAMCSN* GetPKGNAMCSN(int nIndex) const;
    void Add(const CPKGNAMCSN& entry);
    void Initialize() { m_Entries.clear(); }
    void Parse(CByteStream& stream, WORD wCCSID) override;
    // Each entry in the fixed layout, its names bounded to 18 bytes.
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    std::vector<std::unique_ptr<CPKGNAMCSN>> m_Entries;
};
