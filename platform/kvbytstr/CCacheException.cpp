// CCacheException: the cache exception's cause and its throw helper.
#include "platform/kvbytstr/CCacheException.h"

IMPLEMENT_DYNAMIC(CCacheException, CException)

CCacheException::CCacheException(int cause, BOOL bAutoDelete) : CException(bAutoDelete), m_cause(cause) {}

void ThrowCacheException(int cause) { throw new CCacheException(cause); }
