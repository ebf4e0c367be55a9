// The registry walk shared by both managers: entries deregistered while a walk runs are blanked,
// not unlinked, so the position the walk holds stays valid; the outermost walk drops them.
#pragma once

#include "platform/mfc/CException.h"
#include "platform/mfc/CPtrList.h"

namespace vyk::kvtimeo {

inline BOOL AddOnce(CPtrList& list, void* client) {
    if (list.Find(client) != nullptr) return TRUE;
    try {
        list.AddTail(client);
    } catch (CMemoryException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

inline void RemoveFirst(CPtrList& list, void* client, bool walking) {
    POSITION pos = list.Find(client);
    if (pos == nullptr) return;
    if (walking) list.SetAt(pos, nullptr);
    else list.RemoveAt(pos);
}

inline void DropBlanks(CPtrList& list) {
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        POSITION here = pos;
        if (list.GetNext(pos) == nullptr) list.RemoveAt(here);
    }
}

// Calls visit(entry, position) for each entry present when reached; visit may change the list.
template <typename F>
void Walk(CPtrList& list, int& walks, F visit) {
    ++walks;
    try {
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            POSITION here = pos;
            void* entry = list.GetNext(pos);
            if (entry != nullptr) visit(entry, here);
        }
    } catch (...) {
        if (--walks == 0) DropBlanks(list);
        throw;
    }
    if (--walks == 0) DropBlanks(list);
}

} // namespace vyk::kvtimeo
