// What the Excel and the Sprelli export objects share: the properties their callers set under one
// name each, and the member table that exposes them beside each object's own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"

namespace vykexport {

struct ExportRequest {
    std::string WorkSheetName, ImportRange, QueryResults, SaveFileAs, sCharting, Template, ErrorMessage;
    bool SaveFile = false, IncludeHeadings = true, bDoNotUseWM_User = false;
    std::int32_t lMutexMilliSeconds = 0, lSemPhoreHandle = 0;
};

// The members of export object T (an ExportRequest with an Execute()): its own properties, the
// shared ones, ErrorMessage (read only), the run method named `run` and the stop method named
// `stop`, which only sets `cancel` (the export polls it).
template <class T, class... Own>
vyk::com::MemberTable<T> ExportMembers(const char* run, const char* stop, bool& cancel, Own... own) {
    using vyk::com::CallArgs;
    using vyk::com::Field;
    using vyk::com::Variant;
    using R = ExportRequest;
    return vyk::com::MemberTable<T>{
        own...,
        Field<T, std::string>("WorkSheetName", &R::WorkSheetName),
        Field<T, std::string>("ImportRange", &R::ImportRange),
        Field<T, std::string>("QueryResults", &R::QueryResults),
        Field<T, bool>("SaveFile", &R::SaveFile),
        Field<T, std::string>("SaveFileAs", &R::SaveFileAs),
        Field<T, bool>("IncludeHeadings", &R::IncludeHeadings),
        Field<T, std::int32_t>("lMutexMilliSeconds", &R::lMutexMilliSeconds),
        Field<T, bool>("bDoNotUseWM_User", &R::bDoNotUseWM_User),
        Field<T, std::int32_t>("lSemPhoreHandle", &R::lSemPhoreHandle),
        Field<T, std::string>("sCharting", &R::sCharting),
        Field<T, std::string>("Template", &R::Template),
        vyk::com::PropertyGet<T>("ErrorMessage", [](T& self, CallArgs&) { return Variant(self.ErrorMessage); }),
        vyk::com::Method<T>(run, [](T& self, CallArgs&) { return Variant(self.Execute()); }),
        vyk::com::Method<T>(stop, [&cancel](T&, CallArgs&) {
            cancel = true;
            return Variant();
        }),
    };
}

} // namespace vykexport
