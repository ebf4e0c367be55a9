// The whole of KVCCSMGR as its callers include it: the profile store and CCSID translation.
#pragma once

#include "platform/kvccsmgr/ccsid.h"
#include "platform/kvccsmgr/profile.h"
