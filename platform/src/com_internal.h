// What the parts of the COM layer ask of each other.
#pragma once

#include "posixwin/com.h"

namespace posixwin {

// Whether the calling thread has initialised COM and not yet uninitialised it.
bool IsComInitialized();

// A class object registered by the process for clsid in one of the contexts, with a reference
// for the caller; null when there is none.
IUnknown* FindRegisteredClassObject(REFCLSID clsid, DWORD context);

// Asks the in-process server installed for clsid for its class object.
HRESULT GetInstalledClassObject(REFCLSID clsid, REFIID riid, void** object);

}  // namespace posixwin
