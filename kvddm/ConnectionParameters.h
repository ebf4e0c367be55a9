// The parameters a connection negotiates and a bind is told: the type definition name TYPDEFNAM,
// the CCSID sets TYPDEFOVR and PKGDFTCC, the security mechanism list SECMEC and the bind option
// BNDOPT with its value list BNDOPTVL. (The manager-level list MGRLVLLS is in ServerAttributes.h.)
//
// Index-taking getters give 0, null or an empty text for an index outside their list.
#pragma once

#include "kvddm/ScalarDDM.h"

#include <memory>
#include <vector>

// TYPDEFNAM 0x002F: the name of the data type definition and the environment it stands for.
class CTYPDEFNAM : public CCharsDDM {
public:
    enum Environments : int {
        ENV_NONE = 0, ENV_370 = 1, ENV_400 = 2, ENV_X86 = 3, ENV_ASC = 4, ENV_VAX = 5, ENV_JVM = 6
    };
    CTYPDEFNAM();
    Environments GetValue() const { return m_eValue; }
    void SetValue(Environments eValue) { m_eValue = eValue; }
    // Derives the value from the text ("QTDSQL370" .. "QTDSQLJVM"); another text raises the
    // unsupported-value condition for 0x002F.
    void Verify();
    // The value's name when the value is 1 to 6, else the text as held.
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;
    static LPCWSTR GetName(Environments eValue);

private:
    Environments m_eValue = ENV_NONE;
};

// The single-byte, double-byte and mixed CCSIDs of TYPDEFOVR and PKGDFTCC.
class CCcsidSet : public CDDM {
public:
    ~CCcsidSet() override;
    CCcsidSet(const CCcsidSet&) = delete;
    CCcsidSet& operator=(const CCcsidSet&) = delete;

    WORD GetSingle() const { return Get(0); }
    WORD GetDouble() const { return Get(1); }
    WORD GetMixed() const { return Get(2); }
    void SetSingle(WORD w) { Set(0, w); }
    void SetDouble(WORD w) { Set(1, w); }
    void SetMixed(WORD w) { Set(2, w); }
    BOOL HasSingle() const { return m_p[0] != nullptr; }
    BOOL HasDouble() const { return m_p[1] != nullptr; }
    BOOL HasMixed() const { return m_p[2] != nullptr; }
    void Initialize();
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;

protected:
    CCcsidSet(WORD wCodePoint, const int (&traceOrder)[3]);

private:
    WORD Get(int i) const;
    void Set(int i, WORD w);
    CWordDDM* m_p[3] = {nullptr, nullptr, nullptr};  // CCSIDSBC, CCSIDDBC, CCSIDMBC
    const int (&m_traceOrder)[3];
};

// TYPDEFOVR 0x0035; traced mixed, single, double.
class CTYPDEFOVR : public CCcsidSet {
public:
    CTYPDEFOVR();
};

// PKGDFTCC 0x119A; traced single, double, mixed.
class CPKGDFTCC : public CCcsidSet {
public:
    CPKGDFTCC();
};

// SECMEC 0x11A2: security mechanisms in wire order.
class CSECMEC : public CDDM {
public:
    enum EValue : WORD {
        DCESEC = 1, NETSPSEC = 2, USRIDPWD = 3, USRIDONL = 4, USRIDNWPWD = 5, USRSBSPWD = 6,
        USRENCPWD = 7, EUSRIDPWD = 9, EUSRIDNWPWD = 10, KERSEC = 11, EUSRIDDTA = 12, EUSRPWDDTA = 13
    };
    CSECMEC();
    int GetNumValues() const { return static_cast<int>(m_Values.size()); }
    // The first value; 0 for an empty list.
    EValue GetSECMECValue() const;
    BOOL HasValue(EValue eValue) const;
    // Copies at most nCount values, the last of the list first; returns the number copied.
    int GetValues(WORD* pValues, int nCount) const;
    // Appends the value unless present.
    void AddValue(EValue eValue);
    void Initialize() { m_Values.clear(); }
    // Odd data lengths are refused (SYNERRCD 0x0B); 8 and values outside 1 to 13 are refused as
    // unsupported values of 0x11A2.
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;
    static bool IsLegal(unsigned nValue);
    static LPCWSTR GetName(unsigned nValue);

private:
    std::vector<WORD> m_Values;
};

// BNDOPTVL 0x2145: values separated by one 0xFF byte each.
class CBNDOPTVL : public CCharsDDM {
public:
    CBNDOPTVL();
    int GetNumValues() const { return static_cast<int>(m_Values.size()); }
    // The value as text (empty outside the list).
    CStringW GetValue(int nIndex) const;
    // An index outside the list is ignored.
    void SetValue(int nIndex, LPCWSTR lpszText);
    void AddValue(LPCWSTR lpszText);
    void Initialize() { m_Values.clear(); }
    void Parse(CByteStream& stream, WORD wCCSID) override;
    // The values' bytes as held, separated by 0xFF.
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    std::vector<CByteStream> m_Values;
};

// BNDOPT 0x2405: an option name BNDOPTNM (0x2144) and its value list, both required on parse.
class CBNDOPT : public CDDM {
public:
    CBNDOPT();
    ~CBNDOPT() override;
    CBNDOPT(const CBNDOPT&) = delete;
    CBNDOPT& operator=(const CBNDOPT&) = delete;

    void GetBNDOPTNM(CStringW& strText) const;
    void SetBNDOPTNM(LPCWSTR lpszText);
    CBNDOPTVL* GetBNDOPTVL() const { return m_pBNDOPTVL; }
    // Takes ownership of pList, deleting the held list.
    void SetBNDOPTVL(CBNDOPTVL* pList);
    void AddBNDOPTVL(LPCWSTR lpszText);
    void Initialize();
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    CCharsDDM* m_pBNDOPTNM = nullptr;
    CBNDOPTVL* m_pBNDOPTVL = nullptr;
};
