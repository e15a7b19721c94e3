/*
 * ZWO EFW filter wheel library: the interface this program calls.
 *
 * This header goes with our simulated library (sdk/zwo_efw). The wheel
 * information record is 72 bytes: id at byte 0, name at byte 4, slot count at
 * byte 68. Every function answers a result code, EFW_SUCCESS (0) meaning
 * success.
 */
#ifndef KVX_SDK_EFW_FILTER_H
#define KVX_SDK_EFW_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

#define EFW_API __attribute__((visibility("default")))

enum EFW_ERROR_CODE {
  EFW_SUCCESS = 0,
  EFW_ERROR_INVALID_INDEX = 1,
  EFW_ERROR_INVALID_ID = 2,
  EFW_ERROR_INVALID_VALUE = 3,
  EFW_ERROR_REMOVED = 4,     /* the wheel was unplugged */
  EFW_ERROR_MOVING = 5,      /* the wheel is still turning */
  EFW_ERROR_ERROR_STATE = 6, /* the wheel is jammed */
  EFW_ERROR_GENERAL_ERROR = 7,
  EFW_ERROR_CLOSED = 9
};

typedef struct EFW_INFO {
  int ID;
  char Name[64]; /* NUL-terminated */
  int slotNum;   /* number of filter positions */
} EFW_INFO;

/* Listing: the number of wheels attached, then each wheel's id. */
EFW_API int EFWGetNum(void);
EFW_API int EFWGetID(int index, int* id);

/* Information; EFW_ERROR_MOVING while the wheel turns. */
EFW_API int EFWGetProperty(int id, EFW_INFO* info);

EFW_API int EFWOpen(int id);
EFW_API int EFWClose(int id);

/* SetPosition starts a move to the slot (from 0) and returns at once;
   GetPosition answers -1 while the wheel is moving. */
EFW_API int EFWSetPosition(int id, int slot);
EFW_API int EFWGetPosition(int id, int* slot);

/* Version text, numbers separated by commas and blanks. */
EFW_API const char* EFWGetSDKVersion(void);

#ifdef __cplusplus
}
#endif

#endif
