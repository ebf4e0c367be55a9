// CMemberDDM: the shared machinery of the DDM commands, reply messages and reply data objects,
// each an ordered set of owned parameter slots described by a static layout table.
//
// A slot holds one owned parameter object or null; getters of an absent parameter return the
// class's default and never fail, setters create the parameter on first use. Parse reads the
// object's own length in the plain and the extended form (2-, 4- and 8-byte length fields), so
// whatever Emit writes parses back; the contained objects are read from a view that ends where the
// object ends. Faults raise CDDMException* through the CDDM condition helpers; what was placed
// before a fault stays until the next Initialize, Parse or the destructor.
#pragma once

#include "kvddm/EnumeratedDDM.h"
#include "kvddm/ScalarDDM.h"

#include <memory>
#include <span>
#include <type_traits>
#include <vector>

class CMemberDDM : public CDDM {
public:
    // One parameter slot: its code point, how the setters build its object, which class a received
    // object must be of, and the test a received value must pass (null: none).
    struct SlotInfo {
        WORD wCodePoint;
        CDDM* (*pfnNew)(WORD wCodePoint);
        bool (*pfnIs)(const CDDM* pObject);
        void (*pfnCheck)(const CDDM* pObject);
    };
    struct Layout {
        std::span<const SlotInfo> slots = {};
        std::span<const BYTE> emitOrder = {};   // empty: slot order
        std::span<const BYTE> traceOrder = {};  // empty: slot order
        std::span<const BYTE> required = {};    // slot indexes, in test order
        std::span<const WORD> dropped = {};     // code points deleted on parse, any number of times
        int nSVRCODSlot = -1;
        ESVRCOD eDefaultSVRCOD = SVRCOD_INFO;
        int nSubcodeSlot = -1;
        bool bSectionRequired = false;     // PKGNAMCSN or PKGSN, which exclude each other
        bool bSectionExclusive = false;
        bool bIgnoreSetSVRCOD = false;
        bool bSecretTokens = false;        // SECTKN values stay out of traces
    };

    template <class T>
    static SlotInfo Of(WORD wCodePoint, void (*pfnCheck)(const CDDM*) = nullptr) {
        return SlotInfo{wCodePoint,
                        [](WORD cp) -> CDDM* {
                            if constexpr (std::is_constructible_v<T, WORD>)
                                return new T(cp);
                            else
                                return new T;
                        },
                        [](const CDDM* p) { return dynamic_cast<const T*>(p) != nullptr; }, pfnCheck};
    }
    // Received-value tests for slot tables.
    template <class T>
    static void CheckEnum(const CDDM* p) {
        static_cast<const T*>(p)->ValidateValue();
    }
    template <const auto& Values>
    static void CheckWordIn(const CDDM* p) {
        const WORD v = static_cast<const CWordDDM*>(p)->GetValue();
        for (WORD allowed : Values)
            if (allowed == v) return;
        UnsupportedValue(p->GetCodePoint());
    }

    ~CMemberDDM() override;
    CMemberDDM(const CMemberDDM&) = delete;
    CMemberDDM& operator=(const CMemberDDM&) = delete;

    // Deletes every parameter; the object is empty again.
    void Initialize();
    void Parse(CByteStream& stream, WORD wCCSID) override;
    // Writes the present parameters in emit order; tests nothing.
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;
    WORD GetSubcode() const override;
    // The SVRCOD parameter's value, or the class's default when absent.
    ESVRCOD GetSVRCOD() const override;
    // Creates SVRCOD when absent, stores the value, then tests it (a refused value stays stored).
    void SetSVRCOD(ESVRCOD eSVRCOD) override;

    // The slots, for callers that walk a command or reply generically.
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }
    const CDDM* GetSlot(int nIndex) const;
    // Server diagnostics; every reply has them (an empty stream when absent).
    void GetSRVDGN(CByteStream* pOut) const;

protected:
    CMemberDDM(WORD wCodePoint, const Layout& layout);

    // The required-parameter tests after the parse loop; the default tests the section pair and
    // then the layout's required slots.
    virtual void CheckRequired();
    // A reply constructor's common steps: RDBNAM when the text is not empty, then SVRCOD tested.
    void InitReply(LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD);

    int FindSlot(WORD wCodePoint) const;
    bool Has(int nSlot) const { return m_slots[static_cast<size_t>(nSlot)] != nullptr; }
    template <class T>
    T* At(int nSlot) const {
        return static_cast<T*>(m_slots[static_cast<size_t>(nSlot)]);
    }
    template <class T>
    T* Make(int nSlot) {
        CDDM*& p = m_slots[static_cast<size_t>(nSlot)];
        if (p == nullptr) {
            const SlotInfo& info = m_layout.slots[static_cast<size_t>(nSlot)];
            p = info.pfnNew(info.wCodePoint);
        }
        return static_cast<T*>(p);
    }
    // Replaces the slot's object (deleting the old one); takes ownership.
    void Give(int nSlot, CDDM* pObject);
    // Hands the slot's object to the caller, leaving the slot empty.
    CDDM* TakeSlot(int nSlot);

    void GetCharsAt(int nSlot, CStringW& strText) const;
    void SetCharsAt(int nSlot, LPCWSTR lpszText);
    void GetBytesAt(int nSlot, CByteStream* pOut) const;
    void SetBytesAt(int nSlot, const CByteStream& data);
    CByteStream* TakeBytesAt(int nSlot);
    WORD GetWordAt(int nSlot, WORD wDefault) const;
    void SetWordAt(int nSlot, WORD wValue);
    DWORD GetDWordAt(int nSlot, DWORD dwDefault) const;
    void SetDWordAt(int nSlot, DWORD dwValue);
    ULONGLONG GetQWordAt(int nSlot) const;
    void SetQWordAt(int nSlot, ULONGLONG qwValue);
    BYTE GetByteAt(int nSlot) const;
    void SetByteAt(int nSlot, BYTE bValue);
    BOOL GetBoolAt(int nSlot, BOOL bDefault) const;
    void SetBoolAt(int nSlot, BOOL bValue);
    template <class T>
    typename T::EValue GetEnumAt(int nSlot, typename T::EValue eDefault) const {
        const T* p = At<T>(nSlot);
        return p != nullptr ? p->GetValue() : eDefault;
    }
    template <class T>
    void SetEnumAt(int nSlot, typename T::EValue eValue) {
        Make<T>(nSlot)->SetValue(eValue);
    }

private:
    void Place(std::unique_ptr<CDDM> object);

    const Layout& m_layout;
    std::vector<CDDM*> m_slots;
};

// Accessor families, each one line per parameter in the class declarations.
#define KVDDM_CHARS(N, I)                                              \
    void Get##N(CStringW& strText) const { GetCharsAt(I, strText); }  \
    void Set##N(LPCWSTR lpszText) { SetCharsAt(I, lpszText); }
#define KVDDM_BYTES_GET(N, I) \
    void Get##N(CByteStream* pOut) const { GetBytesAt(I, pOut); }
#define KVDDM_BYTES(N, I) \
    KVDDM_BYTES_GET(N, I) \
    void Set##N(const CByteStream& data) { SetBytesAt(I, data); }
#define KVDDM_TAKE(N, I)                                       \
    CByteStream* Take##N() { return TakeBytesAt(I); }          \
    const CBytesDDM* Get##N() const { return At<CBytesDDM>(I); }
#define KVDDM_WORD(N, I, D)                                     \
    WORD Get##N() const { return GetWordAt(I, D); }             \
    void Set##N(WORD wValue) { SetWordAt(I, wValue); }
#define KVDDM_DWORD(N, I, D)                                    \
    DWORD Get##N() const { return GetDWordAt(I, D); }           \
    void Set##N(DWORD dwValue) { SetDWordAt(I, dwValue); }
#define KVDDM_QWORD(N, I)                                       \
    ULONGLONG Get##N() const { return GetQWordAt(I); }          \
    void Set##N(ULONGLONG qwValue) { SetQWordAt(I, qwValue); }
#define KVDDM_BYTE(N, I)                                        \
    BYTE Get##N() const { return GetByteAt(I); }                \
    void Set##N(BYTE bValue) { SetByteAt(I, bValue); }
#define KVDDM_BOOL(N, I, D)                                     \
    BOOL Get##N() const { return GetBoolAt(I, D); }             \
    void Set##N(BOOL bValue) { SetBoolAt(I, bValue); }
#define KVDDM_ENUM(N, I, C, D)                                                      \
    C::EValue Get##N() const { return GetEnumAt<C>(I, static_cast<C::EValue>(D)); } \
    void Set##N(C::EValue eValue) { SetEnumAt<C>(I, eValue); }

namespace kvddm {
// The object the factory builds for a command, reply, reply data or compound parameter code point
// of this family, or null for code points it does not know.
CDDM* CreateCommandOrReply(WORD wCodePoint);
// Every code point CreateCommandOrReply builds a command, reply message or reply data object for.
std::span<const WORD> CommandAndReplyCodePoints();

// Text helpers: bytes in a CCSID (500 for 0) decoded to UTF-16, and UTF-16 units as native bytes.
CStringW DecodeText(const CByteStream& bytes, WORD wCCSID);
void EncodeNative(LPCWSTR lpszText, CByteStream& out);
} // namespace kvddm
