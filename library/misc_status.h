// How PIK behaves as an OLE object, as its registration and GetMiscStatus
// both state it.
#pragma once

#include <windows.h>
#include <oleidl.h>
#include <olectl.h>

namespace pik {

inline constexpr DWORD kPikMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                        OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                                        OLEMISC_SETCLIENTSITEFIRST;
static_assert(kPikMiscStatus == 132497);

}  // namespace pik
