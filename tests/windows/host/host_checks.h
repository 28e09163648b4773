// The groups of checks the host test runs, in the order main runs them.
#pragma once

#include "test_files.h"
#include "vemo_library.h"

// The offsets of DecodeRequest and ImageDescription as this 32-bit program lays them out.
void CheckRecordLayout32();
// VemoReaderCreate to VemoReaderDestroy on this thread, with COM initialised.
void CheckLifeCycle(const VemoLibrary& library, const TestFiles& files);
// GetBitmap's DIB sections: format, size and pixels.
void CheckBitmaps(const VemoLibrary& library, const TestFiles& files);
// LoadFile on threads of their own, with and without COM.
void CheckThreads(const VemoLibrary& library, const TestFiles& files);
// The component's registration, and LoadFile once regsvr32 /u has removed it. Runs last.
void CheckUnregistered(const VemoLibrary& library, const TestFiles& files);
