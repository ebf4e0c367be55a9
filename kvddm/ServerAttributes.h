// The exchange of server attributes that opens a conversation: the manager-level list MGRLVLLS,
// the command EXCSAT and its reply data EXCSATRD.
//
// EXCSAT and EXCSATRD hold optional members only (external name, manager levels, server class,
// name and release level; EXCSAT also the spare name SPVNAM); Emit writes them in that order.
#pragma once

#include "kvddm/MemberDDM.h"

#include <vector>

// MGRLVLLS 0x1404: pairs of manager code point and level, in wire order.
class CMGRLVLLS : public CDDM {
public:
    CMGRLVLLS();

    void Initialize() { m_pairs.clear(); }
    // The data must be whole pairs (SYNERRCD 0x0B otherwise).
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    // One value per pair: the manager's name and ": x'%04X'" with its level.
    void Trace(CTraceDDM* pTrace) const override;

    int GetManagers() const { return static_cast<int>(m_pairs.size()); }
    // Index 0 .. GetManagers() - 1; another index throws SYNTAXRM with SYNERRCD 0x0B.
    WORD GetManagerCodePoint(int nIndex) const;
    WORD GetManagerLevel(int nIndex) const;
    // The level of a manager (first pair that names it), 0 when absent.
    WORD GetMGRLevel(WORD wManager) const;
    // Replaces the manager's level, or appends the pair.
    void SetMGRLevel(WORD wManager, WORD wLevel);
    // The first manager's code point, 0 for an empty list.
    WORD GetFirstMGR() const { return m_pairs.empty() ? 0 : m_pairs.front().wManager; }

private:
    struct Pair {
        WORD wManager;
        WORD wLevel;
    };
    std::vector<Pair> m_pairs;
};

// The members shared by EXCSAT and EXCSATRD.
class CServerAttributes : public CMemberDDM {
public:
    enum Slot : int { kEXTNAM, kMGRLVLLS, kSRVCLSNM, kSRVNAM, kSRVRLSLV, kSPVNAM };

    KVDDM_CHARS(EXTNAM, kEXTNAM)
    KVDDM_CHARS(SRVCLSNM, kSRVCLSNM)
    KVDDM_CHARS(SRVNAM, kSRVNAM)
    KVDDM_BYTES(SRVRLSLV, kSRVRLSLV)
    const CMGRLVLLS* GetMGRLVLLS() const { return At<CMGRLVLLS>(kMGRLVLLS); }
    // The level the list holds for a manager, 0 without a list.
    WORD GetMGRLevel(WORD wManager) const;
    void SetMGRLevel(WORD wManager, WORD wLevel);

protected:
    // Only EXCSAT has the SPVNAM slot; EXCSATRD refuses a received SPVNAM.
    CServerAttributes(WORD wCodePoint, bool bHasSPVNAM);
};

// EXCSAT 0x1041: exchange server attributes.
class CEXCSAT : public CServerAttributes {
public:
    CEXCSAT();
    KVDDM_BYTES(SPVNAM, kSPVNAM)
};

// EXCSATRD 0x1443: the server's attributes in answer to EXCSAT.
class CEXCSATRD : public CServerAttributes {
public:
    CEXCSATRD();
};
