// CDDMException: a DDM protocol condition, carrying the reply message object that describes it.
//
// Thrown by pointer (`throw new CDDMException(...)`); the handler that does not re-throw calls
// Delete(), which also deletes the carried reply. Every condition the library raises itself has
// origin 1 (ORIGIN_REQUESTER); other origins are set by the library's users for replies that came
// from the server. The texts shown for it are built by the error library from code point and
// subcode, so GetErrorMessage is CException's.
#pragma once

#include "kvddm/CDDM.h"
#include "platform/mfc/CException.h"

class CDDMException : public CException {
    DECLARE_DYNAMIC(CDDMException)

public:
    enum EOrigin : int {
        ORIGIN_REQUESTER = 1,  // the library found the fault in received data
    };

    // Takes ownership of pReply (may be null).
    CDDMException(CDDM* pReply, EOrigin eOrigin);
    ~CDDMException() override;
    CDDMException(const CDDMException&) = delete;
    CDDMException& operator=(const CDDMException&) = delete;

    CDDM* GetDDM() const { return m_pDDM; }
    EOrigin GetOrigin() const { return m_eOrigin; }
    void SetOrigin(EOrigin eOrigin) { m_eOrigin = eOrigin; }

    // The carried reply's code point, subcode and severity (0 without a reply).
    WORD GetCode() const;
    void SetCode(WORD wCode);
    WORD GetSubcode() const;
    void SetSubcode(WORD wSubcode);
    CDDM::ESVRCOD GetSVRCOD() const;
    void SetSVRCOD(CDDM::ESVRCOD eSVRCOD);

private:
    CDDM* m_pDDM;
    EOrigin m_eOrigin;
};
