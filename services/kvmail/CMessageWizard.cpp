// The Internet Mail Wizard: Prompt.
#include "services/kvmail/CMessage.h"

#include "platform/com/vberror.h"

bool CMessage::Prompt() { throw vyk::com::VbError(E_NOTIMPL, "This command is not available yet."); }
