// Simulated ZWO EFW filter wheel library: no wheel is attached.
#include "EFW_filter.h"

extern "C" {

const char* EFWGetSDKVersion(void) { return "1, 7, 0"; }
int EFWGetNum(void) { return 0; }
int EFWGetID(int, int*) { return EFW_ERROR_INVALID_INDEX; }
int EFWGetProperty(int, EFW_INFO*) { return EFW_ERROR_INVALID_ID; }
int EFWOpen(int) { return EFW_ERROR_INVALID_ID; }
int EFWClose(int) { return EFW_ERROR_INVALID_ID; }
int EFWSetPosition(int, int) { return EFW_ERROR_INVALID_ID; }
int EFWGetPosition(int, int*) { return EFW_ERROR_INVALID_ID; }

}
