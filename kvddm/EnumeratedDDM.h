// The enumerated DDM parameters: one-byte and two-byte values drawn from a fixed list (severity,
// syntax and conversation reason codes, query and package options), each with its check.
//
// Parse reads the value as the base class does and then checks it; SetValue stores the value and
// then checks it (a refused value stays stored). A refused value throws CDDMException* carrying a
// VALNSPRM for the class's code point.
#pragma once

#include "kvddm/ScalarDDM.h"

// Declares the common operations of an enumerated class over its base scalar.
#define KVDDM_ENUMERATED_CLASS_BODY(NAME, BASE)                                            \
public:                                                                                    \
    NAME();                                                                                \
    void Parse(CByteStream& stream, WORD wCCSID) override;                                 \
    /* Throws the unsupported-value condition when the held value is not in the list. */   \
    void ValidateValue() const;                                                            \
    EValue GetValue() const { return static_cast<EValue>(BASE::GetValue()); }             \
    void SetValue(EValue eValue);                                                          \
    static bool IsLegal(unsigned nValue);

// SVRCOD 0x1149: 0, 4, 8, 16, 32, 64, 128.
class CSVRCOD : public CWordDDM {
public:
    using EValue = CDDM::ESVRCOD;
    KVDDM_ENUMERATED_CLASS_BODY(CSVRCOD, CWordDDM)
};

// SYNERRCD 0x114A: 0x01-0x1E except 0x1C.
class CSYNERRCD : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CSYNERRCD, CByteDDM)
};

// PRCCNVCD 0x113F: 0x01-0x06, 0x10-0x13, 0x1B-0x1D, 0x22.
class CPRCCNVCD : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CPRCCNVCD, CByteDDM)
};

// SECCHKCD 0x11A4: 0x00-0x15 except 0x0C, 0x0D, 0x11.
class CSECCHKCD : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CSECCHKCD, CByteDDM)
};

// DEPERRCD 0x119B: 1-4.
class CDEPERRCD : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CDEPERRCD, CByteDDM)
};

// DSCERRCD 0x2101: 0x00-0x07, 0x11-0x13, 0x21-0x22, 0x32-0x36, 0x41-0x42.
class CDSCERRCD : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CDSCERRCD, CByteDDM)
};

// UOWDSP 0x2115: 1 committed, 2 rolled back.
class CUOWDSP : public CByteDDM {
public:
    enum EValue : BYTE { COMMITTED = 1, ROLLED_BACK = 2 };
    KVDDM_ENUMERATED_CLASS_BODY(CUOWDSP, CByteDDM)
};

// CMMTYP 0x2143: 1-2.
class CCMMTYP : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CCMMTYP, CByteDDM)
};

// OUTOVROPT 0x2147: 1-2.
class COUTOVROPT : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(COUTOVROPT, CByteDDM)
};

// RTNEXTDTA 0x2148: 1-2.
class CRTNEXTDTA : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CRTNEXTDTA, CByteDDM)
};

// PKGATHRUL 0x213F: 0-5.
class CPKGATHRUL : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CPKGATHRUL, CByteDDM)
};

// PRPSTTKP 0x2167: 0xF0-0xF3.
class CPRPSTTKP : public CByteDDM {
public:
    enum EValue : BYTE {};
    KVDDM_ENUMERATED_CLASS_BODY(CPRPSTTKP, CByteDDM)
};

// TYPSQLDA 0x2146: 0-5, traced with the descriptor kind.
class CTYPSQLDA : public CByteDDM {
public:
    enum EValue : BYTE {
        OUTPUT = 0, INPUT = 1, LIGHT_OUTPUT = 2, LIGHT_INPUT = 3, EXTENDED_OUTPUT = 4, EXTENDED_INPUT = 5
    };
    KVDDM_ENUMERATED_CLASS_BODY(CTYPSQLDA, CByteDDM)
    void Trace(CTraceDDM* pTrace) const override;
};

// QRYCLSIMP 0x215D: 0 default, 1 implicit, 2 explicit.
class CQRYCLSIMP : public CByteDDM {
public:
    enum EValue : BYTE { DEFAULT = 0, IMPLICIT = 1, EXPLICIT = 2 };
    KVDDM_ENUMERATED_CLASS_BODY(CQRYCLSIMP, CByteDDM)
    void Trace(CTraceDDM* pTrace) const override;
};

// QRYCLSRLS 0x215E: 0 default, 1 release.
class CQRYCLSRLS : public CByteDDM {
public:
    enum EValue : BYTE { DEFAULT = 0, RELEASE = 1 };
    KVDDM_ENUMERATED_CLASS_BODY(CQRYCLSRLS, CByteDDM)
    void Trace(CTraceDDM* pTrace) const override;
};

// DTAMEC 0x2100: the value's two low bits, 0 externalized or 1 inline; bit 0x02 is refused.
class CDTAMEC : public CWordDDM {
public:
    enum EValue : WORD { EXTERNALIZED = 0, INLINE = 1 };
    CDTAMEC();
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void ValidateValue() const;
    EValue GetValue() const { return static_cast<EValue>(CWordDDM::GetValue() & 3); }
    void SetValue(EValue eValue);
    static bool IsLegal(unsigned nValue);
    void Trace(CTraceDDM* pTrace) const override;
};

// SECENCALG 0x1909: 1 DES.
class CSECENCALG : public CWordDDM {
public:
    enum EValue : WORD { DES = 1 };
    KVDDM_ENUMERATED_CLASS_BODY(CSECENCALG, CWordDDM)
    void Trace(CTraceDDM* pTrace) const override;
};

// SECEKEYSTR 0x190A: 1 DES.
class CSECEKEYSTR : public CWordDDM {
public:
    enum EValue : WORD { DES = 1 };
    KVDDM_ENUMERATED_CLASS_BODY(CSECEKEYSTR, CWordDDM)
    void Trace(CTraceDDM* pTrace) const override;
};

// RSLSETFLG 0x2142: flag bits 0x80 names, 0x40 labels, 0x20 comments, 0x10 descriptor only.
class CRSLSETFLG : public CByteDDM {
public:
    CRSLSETFLG();
    BOOL GetNames() const { return (m_bValue & 0x80) != 0; }
    BOOL GetLabels() const { return (m_bValue & 0x40) != 0; }
    BOOL GetComments() const { return (m_bValue & 0x20) != 0; }
    BOOL GetDescriptorOnly() const { return (m_bValue & 0x10) != 0; }
    // A true flag sets the bit, a false one clears it.
    void SetNames(BOOL bFlag) { SetBit(0x80, bFlag); }
    void SetLabels(BOOL bFlag) { SetBit(0x40, bFlag); }
    void SetComments(BOOL bFlag) { SetBit(0x20, bFlag); }
    void SetDescriptorOnly(BOOL bFlag) { SetBit(0x10, bFlag); }
    void Trace(CTraceDDM* pTrace) const override;

private:
    void SetBit(BYTE bBit, BOOL bFlag) { m_bValue = bFlag ? (m_bValue | bBit) : (m_bValue & ~bBit); }
};

// MGRLVLOVR 0x1C03: any 16-bit value.
class CMGRLVLOVR : public CWordDDM {
public:
    CMGRLVLOVR();
    WORD GetMGRLVLOVR() const { return m_wValue; }
    void SetMGRLVLOVR(WORD wValue) { m_wValue = wValue; }
};
